// libvbmp3's decoder instances: decodes on several threads at once give the bytes they
// give one at a time, each instance keeps its own options and output mode, and handles
// are checked. Run under ThreadSanitizer as well (label "threads").
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "libs/vbmp3/vbmp3.h"
#include "tests/libs/vbmp3/Mp3Fixtures.h"

namespace vbmp3test {
namespace {

namespace fs = std::filesystem;

struct Job {
    const char* name;
    int rate;
    int channels;
    double seconds;
    int kbps;
    DecoderOptionBlock options;
};

// Unlike streams and options, so that a decode that used another's state shows.
const Job kJobs[] = {
    {"stereo 44.1 kHz", 44100, 2, 4.0, 128, {0, 0, 44100}},
    {"mono 22.05 kHz", 22050, 1, 5.0, 64, {0, 0, 44100}},
    {"stereo 48 kHz to mono", 48000, 2, 3.0, 192, {1, 0, 44100}},
    {"mono 16 kHz to stereo", 16000, 1, 6.0, 64, {2, 0, 44100}},
    {"stereo 32 kHz resampled to 44.1 kHz", 32000, 2, 3.0, 96, {0, VBMP3_OPTION_RESAMPLE, 44100}},
    {"stereo 24 kHz resampled to 8 kHz", 24000, 2, 3.0, 64, {0, VBMP3_OPTION_RESAMPLE, 8000}},
};

struct Outcome {
    int32_t result = -1;
    Bytes wav;
};

// The program's order of calls for one file, through the classic operations (null
// instance) or on an instance.
Outcome Decode(VBMP3_INSTANCE instance, const fs::path& mp3, const DecoderOptionBlock& options,
               const fs::path& wav) {
    Outcome o;
    Mp3StreamInfo info{};
    if (instance == nullptr) {
        DecoderCloseInput();
        DecoderSetOptions(&options);
        if (DecoderOpenInput(mp3.c_str(), &info) && DecoderBeginWavOutput(wav.c_str())) {
            int32_t position = 0;
            while (DecoderPoll(&position)) {
            }
        }
        o.result = DecoderLastResult();
        DecoderStartup();  // the default options back for the next user
    } else {
        DecoderCloseInputEx(instance);
        DecoderSetOptionsEx(instance, &options);
        if (DecoderOpenInputEx(instance, mp3.c_str(), &info) &&
            DecoderBeginWavOutputEx(instance, wav.c_str())) {
            int32_t position = 0;
            while (DecoderPollEx(instance, &position)) {
            }
        }
        o.result = DecoderLastResultEx(instance);
    }
    o.wav = ReadFile(wav);
    return o;
}

class Vbmp3Instances : public ::testing::Test {
  protected:
    void SetUp() override { DecoderStartup(); }
    void TearDown() override { DecoderStartup(); }
    TempDir dir_;
};

// Every job one after the other through the classic operations, then all at once on as
// many threads: the default instance on one, an instance of its own on each other.
TEST_F(Vbmp3Instances, DecodesOnSeveralThreadsAtOnceGiveTheBytesOfOneAtATime) {
    const size_t count = std::size(kJobs);
    std::vector<Bytes> reference;
    for (size_t i = 0; i < count; ++i) {
        const Job& job = kJobs[i];
        SCOPED_TRACE(job.name);
        WriteFile(dir_ / ("in" + std::to_string(i) + ".mp3"),
                  EncodeMp3(MakeTone(job.rate, job.channels, job.seconds), job.kbps));
        const Outcome o = Decode(nullptr, dir_ / ("in" + std::to_string(i) + ".mp3"), job.options,
                                 dir_ / ("one" + std::to_string(i) + ".wav"));
        ASSERT_EQ(o.result, VBMP3_RESULT_COMPLETE);
        ASSERT_GT(o.wav.size(), 10000u);
        reference.push_back(o.wav);
    }

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<Outcome> outcomes(count);
        std::latch start(static_cast<std::ptrdiff_t>(count));
        std::vector<std::thread> threads;
        for (size_t i = 0; i < count; ++i) {
            threads.emplace_back([&, i] {
                VBMP3_INSTANCE instance = i > 0 ? DecoderCreateInstance() : nullptr;
                EXPECT_EQ(instance != nullptr, i > 0);
                start.arrive_and_wait();
                const std::string n = std::to_string(i);
                outcomes[i] = Decode(instance, dir_ / ("in" + n + ".mp3"), kJobs[i].options,
                                     dir_ / ("many" + n + "." + std::to_string(round) + ".wav"));
                if (instance != nullptr) {
                    EXPECT_EQ(DecoderDestroyInstance(instance), 1);
                }
            });
        }
        for (auto& t : threads) t.join();
        for (size_t i = 0; i < count; ++i) {
            SCOPED_TRACE(kJobs[i].name);
            EXPECT_EQ(outcomes[i].result, VBMP3_RESULT_COMPLETE);
            EXPECT_TRUE(outcomes[i].wav == reference[i]) << "the bytes differ";
        }
    }
}

// Options and output mode belong to their instance: what one instance (or the default
// one) is told never reaches another.
TEST_F(Vbmp3Instances, OptionsAndOutputModeBelongToTheirInstance) {
    const fs::path mp3 = dir_ / "in.mp3";
    WriteFile(mp3, EncodeMp3(MakeTone(44100, 2, 1.0), 128));
    const Bytes old = {'o', 'l', 'd'};
    WriteFile(dir_ / "kept.wav", old);
    WriteFile(dir_ / "replaced.wav", old);
    WriteFile(dir_ / "classic.wav", old);
    VBMP3_INSTANCE keeps = DecoderCreateInstance();
    VBMP3_INSTANCE mono = DecoderCreateInstance();
    ASSERT_NE(keeps, nullptr);
    ASSERT_NE(mono, nullptr);
    const DecoderOptionBlock toMono{1, 0, 44100};
    ASSERT_EQ(DecoderSetOptionsEx(mono, &toMono), 1);
    ASSERT_EQ(DecoderSetWavOutputModeEx(keeps, VBMP3_OUTPUT_NOREPLACE), 1);
    EXPECT_EQ(DecoderSetWavOutputModeEx(keeps, 2), 0);
    ASSERT_EQ(DecoderSetWavOutputMode(VBMP3_OUTPUT_REPLACE), 1);

    Mp3StreamInfo keepsInfo{}, monoInfo{}, classicInfo{};
    ASSERT_EQ(DecoderOpenInputEx(keeps, mp3.c_str(), &keepsInfo), 1);
    ASSERT_EQ(DecoderOpenInputEx(mono, mp3.c_str(), &monoInfo), 1);
    ASSERT_EQ(DecoderOpenInput(mp3.c_str(), &classicInfo), 1);
    EXPECT_EQ(keepsInfo.outputChannels, 2);
    EXPECT_EQ(monoInfo.outputChannels, 1);
    EXPECT_EQ(classicInfo.outputChannels, 2);
    ASSERT_EQ(DecoderBeginWavOutputEx(keeps, (dir_ / "kept.wav").c_str()), 1);
    ASSERT_EQ(DecoderBeginWavOutputEx(mono, (dir_ / "replaced.wav").c_str()), 1);
    ASSERT_EQ(DecoderBeginWavOutput((dir_ / "classic.wav").c_str()), 1);
    int32_t position = 0;
    bool more = true;
    while (more) {
        more = false;
        more |= DecoderPollEx(keeps, &position) != 0;
        more |= DecoderPollEx(mono, &position) != 0;
        more |= DecoderPoll(&position) != 0;
    }
    EXPECT_EQ(DecoderLastResultEx(keeps), VBMP3_RESULT_WRITE_ERROR);
    EXPECT_EQ(DecoderLastResultEx(mono), VBMP3_RESULT_COMPLETE);
    EXPECT_EQ(DecoderLastResult(), VBMP3_RESULT_COMPLETE);
    EXPECT_EQ(ReadFile(dir_ / "kept.wav"), old);
    EXPECT_EQ(ReadWav(dir_ / "replaced.wav").pcm.channels, 1);
    EXPECT_EQ(ReadWav(dir_ / "classic.wav").pcm.channels, 2);

    // DecoderStartupEx puts one instance back to its defaults, the other keeps its own.
    ASSERT_EQ(DecoderStartupEx(mono), 1);
    ASSERT_EQ(DecoderOpenInputEx(mono, mp3.c_str(), &monoInfo), 1);
    EXPECT_EQ(monoInfo.outputChannels, 2);
    ASSERT_EQ(DecoderOpenInputEx(keeps, mp3.c_str(), &keepsInfo), 1);
    ASSERT_EQ(DecoderBeginWavOutputEx(keeps, (dir_ / "kept.wav").c_str()), 1);
    while (DecoderPollEx(keeps, &position)) {
    }
    EXPECT_EQ(DecoderLastResultEx(keeps), VBMP3_RESULT_WRITE_ERROR);
    EXPECT_EQ(DecoderDestroyInstance(keeps), 1);
    EXPECT_EQ(DecoderDestroyInstance(mono), 1);
    EXPECT_EQ(dir_.Entries(),
              (std::vector<std::string>{"classic.wav", "in.mp3", "kept.wav", "replaced.wav"}));
}

// A destroyed handle, and one the library never gave, reach nothing; handles are not
// reused; destroying an instance in the middle of an output discards it.
TEST_F(Vbmp3Instances, HandlesAreCheckedAndDestroyDiscardsTheOutput) {
    const fs::path mp3 = dir_ / "in.mp3";
    WriteFile(mp3, EncodeMp3(MakeTone(44100, 2, 2.0), 128));
    VBMP3_INSTANCE first = DecoderCreateInstance();
    ASSERT_NE(first, nullptr);
    Mp3StreamInfo info{};
    ASSERT_EQ(DecoderOpenInputEx(first, mp3.c_str(), &info), 1);
    ASSERT_EQ(DecoderBeginWavOutputEx(first, (dir_ / "out.wav").c_str()), 1);
    int32_t position = 0;
    ASSERT_EQ(DecoderPollEx(first, &position), 1);
    EXPECT_EQ(dir_.Entries().size(), 2u);  // the input and the temporary output
    EXPECT_EQ(DecoderDestroyInstance(first), 1);
    EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"in.mp3"}));

    VBMP3_INSTANCE second = DecoderCreateInstance();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    const DecoderOptionBlock options{0, 0, 44100};
    for (VBMP3_INSTANCE dead : {first, reinterpret_cast<VBMP3_INSTANCE>(uintptr_t{0x7777777}),
                                static_cast<VBMP3_INSTANCE>(nullptr)}) {
        info.TotalLength = 5;
        EXPECT_EQ(DecoderStartupEx(dead), 0);
        EXPECT_EQ(DecoderOpenInputEx(dead, mp3.c_str(), &info), 0);
        EXPECT_EQ(info.TotalLength, 0);
        EXPECT_EQ(DecoderSetOptionsEx(dead, &options), 0);
        EXPECT_EQ(DecoderCloseInputEx(dead), 0);
        EXPECT_EQ(DecoderBeginWavOutputEx(dead, (dir_ / "x.wav").c_str()), 0);
        EXPECT_EQ(DecoderPollEx(dead, &position), 0);
        EXPECT_EQ(DecoderLastResultEx(dead), VBMP3_RESULT_NONE);
        EXPECT_EQ(DecoderSetWavOutputModeEx(dead, VBMP3_OUTPUT_REPLACE), 0);
        EXPECT_EQ(DecoderDestroyInstance(dead), 0);
    }
    EXPECT_EQ(DecoderDestroyInstance(second), 1);
    EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"in.mp3"}));
}

}  // namespace
}  // namespace vbmp3test
