#pragma once
// The main window over the headless renderer with the real encoder library, a settings
// file and the files in a temporary folder, a recorder of what the batch view showed,
// and a fake decoder that records the calls the MP3 batch makes.
//
// Paths are the program's own: byte strings in the system's charset (the ANSI code page
// on Windows), joined with the host's separator. Expected message texts pass through T(),
// as the program's own texts pass through platform::SystemText.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <numbers>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "app/BatchCalls.h"
#include "app/SettingsFile.h"
#include "app/UMain.h"
#include "framework/Application.h"
#include "framework/ChangeListener.h"
#include "framework/HeadlessRenderer.h"
#include "framework/StopSignals.h"
#include "platform/Messages.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace batch_tests {

namespace fs = std::filesystem;

// A text of the program as it meets the user: in the system's charset.
inline std::string T(std::string_view utf8) {
    return platform::SystemText(utf8);
}

// A path written with '/' in the host's syntax; on Windows an absolute one lies on C:.
inline std::string HostPath(std::string path) {
    const char separator = platform::HostSyntax().separator;
#if defined(_WIN32)
    if (path.starts_with('/')) path.insert(0, "C:");
#endif
    std::replace(path.begin(), path.end(), '/', separator);
    return path;
}

inline void DrainQueue() {
    platform::Msg msg;
    while (platform::PeekMessage(msg, true)) {
    }
}

// A 16-bit PCM WAV file: `frames` samples per channel of a 440 Hz tone.
inline void WriteWav(const std::string& path, std::uint32_t frames, int channels = 2,
                     std::uint32_t rate = 44100) {
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto u16 = [&](std::uint16_t v) {
        out.put(static_cast<char>(v & 0xFF));
        out.put(static_cast<char>(v >> 8));
    };
    const std::uint32_t bytes = frames * static_cast<std::uint32_t>(channels) * 2;
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(static_cast<std::uint16_t>(channels));
    u32(rate);
    u32(rate * static_cast<std::uint32_t>(channels) * 2);
    u16(static_cast<std::uint16_t>(channels * 2));
    u16(16);
    out.write("data", 4);
    u32(bytes);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const auto s =
            static_cast<std::int16_t>(8000 * std::sin(2 * std::numbers::pi * 440.0 * i / rate));
        for (int c = 0; c < channels; ++c) u16(static_cast<std::uint16_t>(s));
    }
}

// Narrow paths open files through the C library, which takes them in the system's charset.
inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Whether anything is there (on Linux a dangling link counts).
inline bool Exists(const std::string& path) {
#if defined(_WIN32)
    struct _stat st {};
    return ::_stat(path.c_str(), &st) == 0;
#else
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
#endif
}

// Removes a file or a folder with everything in it, read-only files included (Windows
// deletes no file whose read-only attribute is set).
inline void RemoveAll(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) return;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow,
                    ec);
    if (fs::is_directory(fs::symlink_status(path, ec)))
        for (const auto& e : fs::directory_iterator(path, ec)) RemoveAll(e.path());
    fs::remove(path, ec);
}

// A second name for the file at `target`: a symbolic link; on Windows, where making one
// needs a privilege that an ordinary account lacks, a hard link.
inline void MakeSecondName(const std::string& target, const std::string& name) {
#if defined(_WIN32)
    std::filesystem::create_hard_link(target, name);
#else
    std::filesystem::create_symlink(target, name);
#endif
}

// What the batch view showed, in order.
struct ViewRecorder : framework::ChangeListener {
    app::TFmMain* form = nullptr;
    std::vector<std::string> tracks, names;
    std::vector<int> positions;
    void PropertyChanged(framework::TForm&, framework::TControl* control,
                         framework::Property property) override {
        if (!control) return;
        if (control == form->lbl_track && property == framework::Property::Caption)
            tracks.push_back(control->Caption());
        if (control == form->lbl_filename2 && property == framework::Property::Caption)
            names.push_back(control->Caption());
        if (control == form->prog_main && property == framework::Property::Position)
            positions.push_back(control->Position());
    }
};

// Stands in for libvbmp3: records every call; results come from the fields.
struct FakeDecoder {
    std::vector<std::string> calls;
    std::vector<std::int32_t> openResults;  // per open call, in order; then 1
    std::int32_t beginResult = 1;
    std::int32_t totalLength = 1000;
    std::vector<std::int32_t> polls = {500, 1000};  // positions; the last poll returns 0
    std::int32_t lastResult = VBMP3_RESULT_COMPLETE;
    std::size_t opens = 0;
    std::size_t pollIndex = 0;
    std::vector<std::int32_t> outputModes;  // the mode set before each begin, in order
    // Work done at the first poll of each output, as if it happened during the decode.
    std::function<void()> duringDecode;

    void Install() {
        app::BatchCalls& c = app::Calls();
        c.DecoderStartup = [this] {
            calls.push_back("startup");
            return 1;
        };
        c.DecoderOpenInput = [this](const char* path, Mp3StreamInfo* info) {
            calls.push_back(std::string("open ") + path);
            const std::int32_t r = opens < openResults.size() ? openResults[opens] : 1;
            ++opens;
            *info = Mp3StreamInfo{};
            if (r) info->TotalLength = totalLength;
            return r;
        };
        c.DecoderSetOptions = [this](const DecoderOptionBlock* o) {
            calls.push_back("options " + std::to_string(o->channels) + " " +
                            std::to_string(o->flags) + " " + std::to_string(o->sampleRate));
            return 1;
        };
        c.DecoderCloseInput = [this] {
            calls.push_back("close");
            return 1;
        };
        c.DecoderBeginWavOutput = [this](const char* path) {
            calls.push_back(std::string("begin ") + path);
            pollIndex = 0;
            return beginResult;
        };
        c.DecoderSetWavOutputMode = [this](std::int32_t mode) {
            outputModes.push_back(mode);
            return 1;
        };
        c.DecoderPoll = [this](std::int32_t* position) {
            calls.push_back("poll");
            if (pollIndex == 0 && duringDecode) duringDecode();
            *position = polls.empty() ? 0 : polls[std::min(pollIndex, polls.size() - 1)];
            ++pollIndex;
            return pollIndex < polls.size() ? 1 : 0;
        };
        c.DecoderLastResult = [this] {
            calls.push_back("result");
            return lastResult;
        };
    }
};

// Stands in for libvbmp3's instances, on any number of threads at once: each instance
// "decodes" its source in `steps` polls of `stepTime` each and then writes a small file as
// its WAV, unless the source's file name is in `failing` (the result is then a decode
// error and nothing is written). An input closed before its end writes nothing. Records
// the order of the outputs begun and the most decodes that ran at once.
struct FakeInstances {
    struct Instance {
        std::string source, destination;
        int step = 0;
        bool begun = false, finished = false;
    };
    std::mutex lock;
    std::map<std::uintptr_t, Instance> live;
    std::uintptr_t nextHandle = 1;
    int running = 0, mostRunning = 0;
    std::vector<std::string> begun;       // file names of the sources, in order
    std::vector<std::string> unfinished;  // closed before their end
    std::vector<std::string> failing;     // file names that fail
    // When each source's output was begun and its last poll came, by file name.
    std::map<std::string, std::chrono::steady_clock::time_point> beganAt, finishedAt;
    int steps = 10;
    std::chrono::milliseconds stepTime{5};
    std::function<void(const std::string&)> atFirstPoll;  // on the decode's thread

    static std::string Name(const std::string& path) { return platform::FileNamePart(path); }

    Instance* Find(VBMP3_INSTANCE handle) {
        auto it = live.find(reinterpret_cast<std::uintptr_t>(handle));
        return it == live.end() ? nullptr : &it->second;
    }
    void End(Instance& in) {
        if (in.begun && !in.finished) {
            --running;
            unfinished.push_back(Name(in.source));
        }
        in.begun = false;
    }

    void Install() {
        app::BatchCalls& c = app::Calls();
        c.DecoderCreateInstance = [this] {
            std::lock_guard<std::mutex> g(lock);
            const std::uintptr_t h = nextHandle++;
            live[h] = {};
            return reinterpret_cast<VBMP3_INSTANCE>(h);
        };
        c.DecoderDestroyInstance = [this](VBMP3_INSTANCE h) {
            std::lock_guard<std::mutex> g(lock);
            if (Instance* in = Find(h)) End(*in);
            return static_cast<std::int32_t>(live.erase(reinterpret_cast<std::uintptr_t>(h)));
        };
        c.DecoderOpenInputEx = [this](VBMP3_INSTANCE h, const char* path, Mp3StreamInfo* info) {
            std::lock_guard<std::mutex> g(lock);
            *info = Mp3StreamInfo{};
            Instance* in = Find(h);
            if (!in || !Exists(path)) return 0;
            in->source = path;
            info->TotalLength = 1000;
            return 1;
        };
        c.DecoderSetOptionsEx = [](VBMP3_INSTANCE, const DecoderOptionBlock*) { return 1; };
        c.DecoderCloseInputEx = [this](VBMP3_INSTANCE h) {
            std::lock_guard<std::mutex> g(lock);
            if (Instance* in = Find(h)) End(*in);
            return 1;
        };
        c.DecoderSetWavOutputModeEx = [](VBMP3_INSTANCE, std::int32_t) { return 1; };
        c.DecoderBeginWavOutputEx = [this](VBMP3_INSTANCE h, const char* path) {
            std::lock_guard<std::mutex> g(lock);
            Instance* in = Find(h);
            if (!in) return 0;
            in->destination = path;
            in->step = 0;
            in->begun = true;
            in->finished = false;
            begun.push_back(Name(in->source));
            beganAt[Name(in->source)] = std::chrono::steady_clock::now();
            mostRunning = std::max(mostRunning, ++running);
            return 1;
        };
        c.DecoderPollEx = [this](VBMP3_INSTANCE h, std::int32_t* position) {
            std::string first;
            {
                std::lock_guard<std::mutex> g(lock);
                Instance* in = Find(h);
                if (!in || !in->begun || in->finished) return 0;
                if (in->step == 0) first = in->source;
            }
            if (!first.empty() && atFirstPoll) atFirstPoll(first);
            std::this_thread::sleep_for(stepTime);
            std::lock_guard<std::mutex> g(lock);
            Instance* in = Find(h);
            if (!in) return 0;
            *position = ++in->step * 1000 / steps;
            if (in->step < steps) return 1;
            in->finished = true;
            finishedAt[Name(in->source)] = std::chrono::steady_clock::now();
            --running;
            if (std::find(failing.begin(), failing.end(), Name(in->source)) == failing.end())
                WriteText(in->destination, "RIFF");
            return 0;
        };
        c.DecoderLastResultEx = [this](VBMP3_INSTANCE h) {
            std::lock_guard<std::mutex> g(lock);
            Instance* in = Find(h);
            if (!in || !in->finished) return VBMP3_RESULT_ABORTED;
            const bool fails =
                std::find(failing.begin(), failing.end(), Name(in->source)) != failing.end();
            return fails ? VBMP3_RESULT_DECODE_ERROR : VBMP3_RESULT_COMPLETE;
        };
    }
};

class BatchTest : public ::testing::Test {
  protected:
    BatchTest() {
        DrainQueue();
        // A folder of its own, made anew (never one that was there already).
        const fs::path temp = fs::temp_directory_path();
        for (auto n = std::chrono::steady_clock::now().time_since_epoch().count();; ++n) {
            const fs::path candidate = temp / ("tovanek-batch-" + std::to_string(n));
            if (fs::create_directory(candidate)) {
                dir = candidate.string();
                break;
            }
        }
        app::SetSettingsPathForTesting(P("main.ini"));
        WriteText(P("main.ini"), "[MAIN]\nONAJI=1\nSLEEP=0\nWAIT=0\n");
        app::ResetUnitState();
        app::ResetBatchCalls();
        app::Calls().Sleep = [this](std::int32_t ms) { sleeps.push_back(ms); };
        application.SetTitle("Tovanek");
        application.SetArguments({"tovanek"});
        form = application.CreateForm<app::TFmMain>();
        view.form = form;
        form->AddListener(&view);
        renderer.ClearCalls();
        app::SleepSetting = 0;
        app::WaitSetting = 0;
        // One file at a time, unless a test asks for more.
        app::JobsSetting = 1;
    }
    ~BatchTest() override {
        form->RemoveListener(&view);
        app::ResetBatchCalls();
        // The decoder keeps the last MP3 of a batch open; Windows removes no open file.
        app::Calls().DecoderCloseInput();
        app::SetSettingsPathForTesting(std::nullopt);
        DrainQueue();
        RemoveAll(dir);
        // On Windows a file that cannot be removed is still open: a handle left behind.
        EXPECT_FALSE(fs::exists(dir)) << dir;
    }

    // A path in the test's folder; `name` may hold '/' ("out/a.mp3").
    std::string P(const std::string& name) const {
        return dir + platform::HostSyntax().separator + HostPath(name);
    }
    void SaveTo(const std::string& folder) {
        form->rdo_sitei->SetChecked(true);
        form->edt_dir->SetText(folder);
    }
    void DeleteSources(bool on) { form->chk_moto_del->SetChecked(on); }
    // A run as if the program had just started: empty lists (a close releases them after
    // the batch), a zero tally, no stop requested.
    void FreshRun() {
        app::Tally = {};
        app::WavFileList = std::make_unique<app::TStringList>();
        app::Mp3FileList = std::make_unique<app::TStringList>();
        framework::ResetStopSignals();
    }
    // The ways a stop arrives: the close box, a stop-now signal, a first Ctrl+C.
    enum class Stop { CloseBox, Now, AfterCurrent };
    static constexpr Stop kStops[] = {Stop::CloseBox, Stop::Now, Stop::AfterCurrent};
    void Fire(Stop stop) {
        if (stop == Stop::CloseBox) form->UserClose();
        if (stop == Stop::Now) framework::RaiseStop(SIGTERM);
        if (stop == Stop::AfterCurrent) framework::RaiseStop(SIGINT);
    }
    void Wavs(std::vector<std::string> paths) { *app::WavFileList = std::move(paths); }
    void Mp3s(std::vector<std::string> paths) { *app::Mp3FileList = std::move(paths); }
    // Texts of the dialogs, in order.
    std::vector<std::string> DialogTexts() const {
        std::vector<std::string> texts;
        for (const auto& c : renderer.Calls()) texts.push_back(c.text);
        return texts;
    }
    // Hidden temporary files left in the folder.
    std::vector<std::string> Leftovers(const std::string& folder) const {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(folder)) {
            const std::string name = e.path().filename().string();
            if (name.ends_with(".part")) found.push_back(name);
        }
        return found;
    }

    std::string dir;
    std::vector<std::int32_t> sleeps;
    framework::HeadlessRenderer renderer;
    framework::TApplication application{renderer};
    app::TFmMain* form = nullptr;
    ViewRecorder view;
};

}  // namespace batch_tests
