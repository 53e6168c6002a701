// TGogoTea over the real libgogo: generated WAV files in, MP3 (or RIFF-wrapped MP3) out,
// decoded again with libmpg123 and compared with the source.

#include <gtest/gtest.h>
#include <mpg123.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "encoder/GogoTea.h"
#include "platform/Messages.h"

namespace fs = std::filesystem;
using namespace encoder;

namespace {

// Runs the platform message loop until `done` returns true, draining every queued message before
// each check so that callbacks posted to this thread get to run. Returns false once the deadline
// passes with `done` still false. With a zero timeout it drains the queue once and returns false
// unless `done` already holds.
bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        platform::Msg m;
        while (platform::PeekMessage(m, true)) platform::DispatchMessage(m);
        // Checking again after dispatching lets a finish delivered in this batch return true at
        // once, without one more 100 ms wait or a deadline failure.
        if (done()) break;
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Blocks for at most 100 ms or until a message arrives, so the loop neither spins nor
        // overshoots the deadline by more than one wait.
        platform::WaitMessageFor(std::chrono::milliseconds(100));
    }
    return true;
}

struct WavSpec {
    int rate = 44100;
    int channels = 2;
    int bits = 16;
    bool isFloat = false;
    double seconds = 3.0;
};

// The source signal, per channel: two tones, a different pair in each channel.
double Signal(int channel, std::size_t i, int rate) {
    // Channel 0 mixes 440 Hz at amplitude 0.5 with 1364 Hz (3.1 × 440) at 0.2, and channel 1 mixes
    // 660 Hz with 2046 Hz. The peak magnitude stays below 0.7, so no integer format clips.
    const double t = static_cast<double>(i) / rate;
    const double f = channel == 0 ? 440.0 : 660.0;
    return 0.5 * std::sin(2 * std::numbers::pi * f * t) +
           0.2 * std::sin(2 * std::numbers::pi * 3.1 * f * t);
}

// Appends the low `bytes` bytes of v in little-endian order, as RIFF requires; v = 0x1234 with
// bytes = 2 appends 0x34 then 0x12.
void Put(std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string Samples(const WavSpec& s) {
    // The frame count truncates seconds × rate; 2.0 s at 48000 Hz gives 96000 frames, each holding
    // one sample per channel.
    const std::size_t frames = static_cast<std::size_t>(s.seconds * s.rate);
    std::string data;
    for (std::size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < s.channels; ++c) {
            // Channels past the second reuse the two signals alternately, so in a three-channel
            // file channel 2 repeats channel 0.
            const double x = Signal(c % 2, i, s.rate);
            if (s.isFloat) {
                // Float samples are written as the raw bit pattern of the 32-bit float, copied
                // through memcpy into an integer so Put can emit its bytes.
                float f = static_cast<float>(x);
                std::uint32_t u;
                std::memcpy(&u, &f, 4);
                Put(data, u, 4);
            } else if (s.bits == 8) {
                // 8-bit WAV samples are unsigned with 128 as silence; x = 0.5 gives lround(191.5)
                // = 192.
                Put(data, static_cast<std::uint32_t>(std::lround(128 + 127 * x)), 1);
            } else {
                // Signed full scale is 2^(bits−1) − 1: 32767 for 16 bits, 8388607 for 24. A
                // negative value wraps to two's complement in the unsigned cast, and Put keeps
                // only its low bits/8 bytes.
                const double scale = std::ldexp(1.0, s.bits - 1) - 1;
                Put(data, static_cast<std::uint32_t>(std::lround(x * scale)), s.bits / 8);
            }
        }
    }
    return data;
}

void WriteWav(const fs::path& path, const WavSpec& s) {
    const std::string data = Samples(s);
    std::string out = "RIFF";
    // The RIFF size counts everything after its own 8 bytes: "WAVE" (4), the fmt chunk (8 + 16)
    // and the data chunk header (8), hence 36 + data.
    Put(out, static_cast<std::uint32_t>(36 + data.size()), 4);
    out += "WAVEfmt ";
    Put(out, 16, 4);
    // Format tag 3 marks IEEE float samples, 1 integer PCM.
    Put(out, s.isFloat ? 3 : 1, 2);
    Put(out, s.channels, 2);
    Put(out, s.rate, 4);
    // Block align is the bytes per frame across all channels; 16-bit stereo gives 4, so the byte
    // rate at 44100 Hz is 176400.
    const int block = s.channels * s.bits / 8;
    Put(out, s.rate * block, 4);
    Put(out, block, 2);
    Put(out, s.bits, 2);
    out += "data";
    Put(out, static_cast<std::uint32_t>(data.size()), 4);
    out += data;
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before any encoder opens it.
    std::ofstream(path, std::ios::binary) << out;
}

// Returns the whole file as bytes, or an empty string when it cannot be opened.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// `ok` is true only when at least one frame decoded. `info` holds the frame header seen at the
// latest format change, and `pcm` holds 16-bit samples interleaved by channel.
struct Decoded {
    bool ok = false;
    long rate = 0;
    int channels = 0;
    int frames = 0;
    mpg123_frameinfo info{};
    std::vector<std::int16_t> pcm;  // interleaved
};

// Runs mpg123 in feed mode over the whole buffer at once and collects every decoded frame.
Decoded Decode(const std::string& mp3) {
    Decoded d;
    std::unique_ptr<mpg123_handle, void (*)(mpg123_handle*)> h(mpg123_new(nullptr, nullptr),
                                                               mpg123_delete);
    if (!h) return d;
    mpg123_param(h.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Clearing every output format and then allowing only signed 16-bit at these rates, mono or
    // stereo, makes each decoded buffer a run of int16 samples that can be reinterpreted directly.
    mpg123_format_none(h.get());
    for (long rate : {32000L, 44100L, 48000L, 16000L, 22050L, 24000L})
        mpg123_format(h.get(), rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open_feed(h.get()) != MPG123_OK) return d;
    // The stream is fed in one call, so the loop below ends when the decoder asks for more input,
    // which means everything fed has been consumed.
    if (mpg123_feed(h.get(), reinterpret_cast<const unsigned char*>(mp3.data()), mp3.size()) !=
        MPG123_OK)
        return d;
    for (;;) {
        off_t num;
        unsigned char* audio;
        size_t bytes;
        const int r = mpg123_decode_frame(h.get(), &num, &audio, &bytes);
        // A format change arrives before the first audio. It records rate, channels and the frame
        // info without counting a frame.
        if (r == MPG123_NEW_FORMAT) {
            int enc;
            mpg123_getformat(h.get(), &d.rate, &d.channels, &enc);
            mpg123_info(h.get(), &d.info);
            continue;
        }
        if (r == MPG123_NEED_MORE || r == MPG123_DONE) break;
        // Any other decoder error returns with `ok` still false, whatever audio was gathered so
        // far.
        if (r != MPG123_OK) return d;
        ++d.frames;
        const auto* s = reinterpret_cast<const std::int16_t*>(audio);
        // bytes / 2 samples per frame; a 1152-sample stereo frame yields 4608 bytes, or 2304
        // samples.
        d.pcm.insert(d.pcm.end(), s, s + bytes / 2);
    }
    d.ok = d.frames > 0;
    return d;
}

// Normalised correlation of channel `c` of the decoded stream with the source signal.
double Correlation(const Decoded& d, int c, int sourceChannel) {
    double sxy = 0, sxx = 0, syy = 0;
    const std::size_t n = d.pcm.size() / d.channels;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = d.pcm[i * d.channels + c] / 32768.0;
        const double y = Signal(sourceChannel, i, static_cast<int>(d.rate));
        sxy += x * y;
        sxx += x * x;
        syy += y * y;
    }
    return sxy / std::sqrt(sxx * syy + 1e-30);
}

// The data chunk (and the ids of all top-level chunks) of a RIFF file.
std::string RiffData(const std::string& file, const char* form, std::vector<std::string>* ids) {
    // Rejects files shorter than the 12-byte RIFF header or with the wrong form type; chunks are
    // then walked from offset 12, and the body of the last "data" chunk is returned, or "" if
    // there is none.
    if (file.size() < 12 || file.compare(0, 4, "RIFF") != 0 || file.compare(8, 4, form) != 0)
        return "";
    std::string data;
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::string id = file.substr(at, 4);
        std::uint32_t size;
        std::memcpy(&size, file.data() + at + 4, 4);
        if (ids) ids->push_back(id);
        // substr clamps a size that runs past the end of the file to the bytes that remain.
        if (id == "data") data = file.substr(at + 8, size);
        // Chunk bodies are padded to even length; a 5-byte body advances 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
    return data;
}

// Each test gets a fresh temporary directory and a fresh TGogoTea whose progress and error
// callbacks record into the fields below.
class RealEncodeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Combining a steady-clock count with the test name keeps repeated or parallel runs from
        // sharing a directory.
        dir_ = fs::temp_directory_path() /
               ("tovanek-real-" +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        tea = std::make_unique<TGogoTea>();
        // The main window's design values.
        tea->SetPriority(tpIdle);
        tea->SetFrequency(100);
        // Only the latest progress values are kept; tests compare them with AllFrames after the
        // encode to check that the final report reached the full count.
        tea->OnProgress = [this](TGogoTea*, std::int32_t now, std::int32_t all) {
            lastProgress = now;
            progressAll = all;
        };
        tea->OnError = [this](TGogoTea*, std::int32_t code) { errors.push_back(code); };
    }
    void TearDown() override {
        // The component is destroyed before its directory is removed.
        tea.reset();
        fs::remove_all(dir_);
    }
    // Encodes `wav` in file mode and returns the output bytes.
    std::string EncodeFile(const fs::path& wav) {
        const fs::path out = dir_ / "out.mp3";
        tea->SetSourceFile(wav.string());
        tea->SetDestFile(out.string());
        tea->Execute();
        EXPECT_TRUE(tea->IsEncoding());
        EXPECT_TRUE(PumpUntil([&] { return !tea->IsEncoding(); }, std::chrono::seconds(120)));
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(tea->EncodeResult(), 0);
        return ReadAll(out);
    }

    fs::path dir_;
    std::unique_ptr<TGogoTea> tea;
    std::int32_t lastProgress = -1;
    std::int32_t progressAll = -1;
    std::vector<std::int32_t> errors;
};

TEST_F(RealEncodeTest, DefaultsGiveJointStereoAt128) {
    const WavSpec desc;
    WriteWav(dir_ / "in.wav", desc);
    const std::string mp3 = EncodeFile(dir_ / "in.wav");
    const Decoded d = Decode(mp3);
    ASSERT_TRUE(d.ok);
    // With CBR, the decoded frame count, the last progress value and its total must all equal
    // AllFrames.
    EXPECT_EQ(d.frames, tea->AllFrames());
    EXPECT_EQ(lastProgress, tea->AllFrames());
    EXPECT_EQ(progressAll, tea->AllFrames());
    EXPECT_EQ(d.rate, 44100);
    EXPECT_EQ(d.channels, 2);
    EXPECT_EQ(d.info.bitrate, 128);
    EXPECT_EQ(d.info.mode, MPG123_M_JOINT);
    EXPECT_EQ(d.info.vbr, MPG123_CBR);
    const long sourceFrames = static_cast<long>(desc.seconds * desc.rate);
    // pcm.size() / 2 is the number of stereo frames; the tolerance is one 1152-sample frame.
    EXPECT_NEAR(static_cast<long>(d.pcm.size() / 2), sourceFrames, 1152);
    EXPECT_GT(Correlation(d, 0, 0), 0.95);
    EXPECT_GT(Correlation(d, 1, 1), 0.95);
}

TEST_F(RealEncodeTest, InputLayoutsAndOutputFormats) {
    // A LIST chunk whose 4-byte body is only the INFO type; the RIFF cases expect it as the last
    // top-level chunk of the output.
    static std::uint8_t listChunk[] = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'};
    static std::uint8_t id3[] = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0};  // empty ID3v2.3 tag
    struct Case {
        const char* name;
        WavSpec desc;
        std::function<void(TGogoTea&)> configure;
        int mode;          // mpg123 channel mode
        const char* form;  // RIFF form type of the output, or "" for plain MP3
    };
    // Each case gives the input file, a hook that sets options, the channel mode mpg123 must
    // report, and the RIFF form that wraps the output.
    const Case cases[] = {
        {"mono 48 kHz", {48000, 1, 16, false, 2.0}, [](TGogoTea&) {}, MPG123_M_MONO, ""},
        {"8-bit", {44100, 2, 8, false, 2.0}, [](TGogoTea&) {}, MPG123_M_JOINT, ""},
        {"24-bit", {44100, 2, 24, false, 2.0}, [](TGogoTea&) {}, MPG123_M_JOINT, ""},
        {"float", {44100, 2, 32, true, 2.0}, [](TGogoTea&) {}, MPG123_M_JOINT, ""},
        {"stereo mode",
         {44100, 2, 16, false, 2.0},
         [](TGogoTea& t) { t.SetEncodeType(_STEREO); },
         MPG123_M_STEREO,
         ""},
        {"VBR",
         {44100, 2, 16, false, 2.0},
         [](TGogoTea& t) {
             t.SetUseVBR(true);
             t.SetVBRLevel(4);
         },
         MPG123_M_JOINT,
         ""},
        {"ID3 block before the stream",
         {44100, 2, 16, false, 2.0},
         [](TGogoTea& t) {
             t.SetID3TagInfo({sizeof id3, id3});
         },
         MPG123_M_JOINT,
         ""},
        {"RIFF WAVE",
         {44100, 2, 16, false, 2.0},
         [](TGogoTea& t) {
             t.SetEncodeFormat(_FORMAT_OF_RIFF_WAVE);
             t.AddRmpTagInfo({sizeof listChunk, listChunk});
         },
         MPG123_M_JOINT,
         "WAVE"},
        {"RIFF RMP",
         {44100, 2, 16, false, 2.0},
         [](TGogoTea& t) {
             t.SetEncodeFormat(_FORMAT_OF_RIFF_RMP);
             t.AddRmpTagInfo({sizeof listChunk, listChunk});
         },
         MPG123_M_JOINT,
         "RMP3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from Initialize, then sets priority and its own options, so a setting
        // such as VBR is applied only by the case that names it.
        tea->Initialize();
        tea->SetPriority(tpNormal);
        c.configure(*tea);
        const fs::path wav = dir_ / "in.wav";
        WriteWav(wav, c.desc);
        const std::string out = EncodeFile(wav);
        std::string stream = out;
        // For RIFF output only the data chunk's body is decoded, and LIST must be the last chunk
        // id.
        if (*c.form) {
            std::vector<std::string> ids;
            stream = RiffData(out, c.form, &ids);
            ASSERT_FALSE(stream.empty());
            EXPECT_EQ(ids.back(), "LIST");
        }
        // rfind with position 0 is a prefix test; only the ID3 case checks that the output begins
        // with exactly the ten tag bytes.
        if (std::string(c.name).rfind("ID3", 0) == 0) {
            EXPECT_EQ(out.compare(0, sizeof id3, reinterpret_cast<char*>(id3), sizeof id3), 0);
        }
        const Decoded d = Decode(stream);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.rate, c.desc.rate);
        EXPECT_EQ(d.channels, c.desc.channels);
        EXPECT_EQ(d.info.mode, c.mode);
        // VBR output has no fixed bitrate or expected frame count, so only the header's VBR flag
        // is checked.
        if (tea->UseVBR()) {
            EXPECT_NE(d.info.vbr, MPG123_CBR);
        } else {
            EXPECT_EQ(d.info.bitrate, 128);
            EXPECT_EQ(d.frames, tea->AllFrames());
        }
        const long sourceFrames = static_cast<long>(c.desc.seconds * c.desc.rate);
        EXPECT_NEAR(static_cast<long>(d.pcm.size() / d.channels), sourceFrames, 1152);
        // The 8-bit input carries coarser quantisation, so its threshold is lower.
        EXPECT_GT(Correlation(d, 0, 0), c.desc.bits == 8 ? 0.9 : 0.95);
    }
}

TEST_F(RealEncodeTest, MemoryModeFromWriteBuffer) {
    const WavSpec desc{44100, 2, 16, false, 10.0};  // more than the ring holds
    const std::string pcm = Samples(desc);
    tea->SetPriority(tpNormal);
    tea->SetEncodeMode(_MEMORY);
    tea->SetDestFile((dir_ / "mem.mp3").string());
    tea->QuerySettings();
    tea->Execute();
    std::size_t at = 0;
    // When WriteBuffer refuses a chunk, pending messages are dispatched once and the same chunk is
    // retried after 2 ms; `at` advances only on accepted writes.
    while (at < pcm.size()) {
        const std::size_t n = std::min<std::size_t>(65536, pcm.size() - at);
        if (tea->WriteBuffer(pcm.data() + at, static_cast<std::int32_t>(n))) {
            at += n;
        } else {
            PumpUntil([] { return false; }, std::chrono::seconds(0));
            platform::WaitMessageFor(std::chrono::milliseconds(2));
        }
    }
    // A null, zero-length write ends the input before the test waits for the encode to finish.
    ASSERT_TRUE(tea->WriteBuffer(nullptr, 0));
    ASSERT_TRUE(PumpUntil([&] { return !tea->IsEncoding(); }, std::chrono::seconds(120)));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(tea->EncodeResult(), 0);
    const Decoded d = Decode(ReadAll(dir_ / "mem.mp3"));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.info.bitrate, 128);
    EXPECT_EQ(d.info.mode, MPG123_M_JOINT);
    const long sourceFrames = static_cast<long>(desc.seconds * desc.rate);
    // The last read is padded to a whole frame step with silence.
    EXPECT_NEAR(static_cast<long>(d.pcm.size() / 2), sourceFrames, 2 * 1152);
    EXPECT_GT(Correlation(d, 0, 0), 0.95);
    EXPECT_GT(Correlation(d, 1, 1), 0.95);
}

// A second component, set up in memory mode during a memory-mode encode (on an instance
// of its own) and destroyed before its end, and writes larger than the ring less one
// frame: the encode is the first one's stream, whole, and the second leaves no file.
TEST_F(RealEncodeTest, MemoryModeBesideASecondComponentWithLargeWrites) {
    // 12 s of 16-bit stereo is 2116800 bytes, written in chunks of 1048000, 1048000 and 20800.
    const WavSpec desc{44100, 2, 16, false, 12.0};
    const std::string pcm = Samples(desc);
    tea->SetPriority(tpNormal);
    tea->SetEncodeMode(_MEMORY);
    tea->SetDestFile((dir_ / "mem.mp3").string());
    tea->QuerySettings();
    tea->Execute();
    auto second = std::make_unique<TGogoTea>();
    second->SetEncodeMode(_MEMORY);
    second->SetDestFile((dir_ / "second.mp3").string());
    ASSERT_TRUE(second->HasOwnInstance());
    second->QuerySettings();
    const std::string noise(200000, '\x55');
    // The second component gets 200000 bytes of constant data without ever being started.
    ASSERT_TRUE(second->WriteBuffer(noise.data(), static_cast<std::int32_t>(noise.size())));
    std::size_t at = 0;
    while (at < pcm.size()) {
        const std::size_t n = std::min<std::size_t>(1048000, pcm.size() - at);
        if (tea->WriteBuffer(pcm.data() + at, static_cast<std::int32_t>(n))) {
            at += n;
            // The second component is destroyed after the second accepted write, when at = 2096000
            // first exceeds half the input (1058400).
            if (at > pcm.size() / 2) second.reset();
        } else {
            PumpUntil([] { return false; }, std::chrono::seconds(0));
            platform::WaitMessageFor(std::chrono::milliseconds(2));
        }
    }
    ASSERT_TRUE(tea->WriteBuffer(nullptr, 0));
    ASSERT_TRUE(PumpUntil([&] { return !tea->IsEncoding(); }, std::chrono::seconds(120)));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(tea->EncodeResult(), 0);
    // Destroying the unstarted second component must leave no file behind.
    EXPECT_FALSE(fs::exists(dir_ / "second.mp3"));
    const Decoded d = Decode(ReadAll(dir_ / "mem.mp3"));
    ASSERT_TRUE(d.ok);
    const long sourceFrames = static_cast<long>(desc.seconds * desc.rate);
    EXPECT_NEAR(static_cast<long>(d.pcm.size() / 2), sourceFrames, 2 * 1152);
    EXPECT_GT(Correlation(d, 0, 0), 0.95);
    EXPECT_GT(Correlation(d, 1, 1), 0.95);
}

// Components encode at the same time, each on its own worker and instance, and write
// byte for byte what they write one after the other.
TEST_F(RealEncodeTest, ComponentsEncodingAtOnceWriteWhatTheyWriteOneAtATime) {
    // Each format is first encoded alone with the fixture's component to get reference bytes.
    ASSERT_TRUE(TGogoTea::LibraryHasInstances());
    const WavSpec formats[] = {
        {44100, 2, 16, false, 4.0}, {22050, 1, 16, false, 6.0}, {48000, 2, 24, false, 3.0}};
    std::vector<std::string> alone;
    for (std::size_t i = 0; i < std::size(formats); ++i) {
        WriteWav(dir_ / ("in" + std::to_string(i) + ".wav"), formats[i]);
        // EncodeFile always writes out.mp3, so each result is read into memory before the next
        // encode overwrites it.
        alone.push_back(EncodeFile(dir_ / ("in" + std::to_string(i) + ".wav")));
        ASSERT_GT(alone.back().size(), 1000u);
    }
    std::vector<std::unique_ptr<TGogoTea>> teas;
    for (std::size_t i = 0; i < std::size(formats); ++i) {
        auto t = std::make_unique<TGogoTea>();
        ASSERT_TRUE(t->HasOwnInstance());
        t->SetPriority(tpNormal);
        t->SetSourceFile((dir_ / ("in" + std::to_string(i) + ".wav")).string());
        t->SetDestFile((dir_ / ("together" + std::to_string(i) + ".mp3")).string());
        teas.push_back(std::move(t));
    }
    // Every component is started before any message is pumped, so the three encodes overlap.
    for (auto& t : teas) t->Execute();
    for (auto& t : teas) EXPECT_TRUE(t->IsEncoding());
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (auto& t : teas)
                if (t->IsEncoding()) return false;
            return true;
        },
        std::chrono::seconds(120)));
    for (std::size_t i = 0; i < std::size(formats); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(teas[i]->EncodeResult(), 0);
        // The output of each concurrent encode must equal its solo output byte for byte.
        EXPECT_TRUE(ReadAll(dir_ / ("together" + std::to_string(i) + ".mp3")) == alone[i]);
    }
}

TEST_F(RealEncodeTest, BadInputIsRefusedAtTheSetUp) {
    WriteWav(dir_ / "good.wav", WavSpec{44100, 2, 16, false, 0.5});
    WriteWav(dir_ / "three.wav", WavSpec{44100, 3, 16, false, 0.5});
    struct Case {
        const char* name;
        std::function<void(TGogoTea&)> configure;
        std::int32_t status;
    };
    // Each case must make Execute throw with the bad-settings message, leave the listed status in
    // EncodeResult, not start encoding and create no output file.
    const Case cases[] = {
        {"bit rate 100", [&](TGogoTea& t) { t.SetBitrate(100); }, 40},
        {"three channels", [&](TGogoTea& t) { t.SetSourceFile((dir_ / "three.wav").string()); },
         31},
        {"missing file", [&](TGogoTea& t) { t.SetSourceFile((dir_ / "none.wav").string()); }, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tea->Initialize();
        // A valid source and destination are set before the case's hook, so the hook's single
        // change is the only thing wrong.
        tea->SetSourceFile((dir_ / "good.wav").string());
        tea->SetDestFile((dir_ / "bad.mp3").string());
        c.configure(*tea);
        try {
            tea->Execute();
            ADD_FAILURE() << "accepted";
        } catch (const EGogoTeaError& e) {
            EXPECT_EQ(std::string(e.what()), kMsgBadSettings);
        }
        EXPECT_EQ(tea->EncodeResult(), c.status);
        EXPECT_FALSE(tea->IsEncoding());
        EXPECT_FALSE(fs::exists(dir_ / "bad.mp3"));
    }
}

}  // namespace
