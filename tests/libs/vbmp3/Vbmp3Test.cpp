// Tests of libvbmp3 through its C interface, in the order the program calls it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

#include "libs/vbmp3/vbmp3.h"
#include "tests/libs/vbmp3/Mp3Fixtures.h"
#include "tests/support/LongNames.h"

namespace vbmp3test {
namespace {

namespace fs = std::filesystem;

static_assert(sizeof(Mp3StreamInfo) == 272);
static_assert(offsetof(Mp3StreamInfo, TotalLength) == 268);
static_assert(offsetof(Mp3StreamInfo, reserved) + sizeof(Mp3StreamInfo::reserved) == 268);
static_assert(sizeof(DecoderOptionBlock) == 12);
static_assert(offsetof(DecoderOptionBlock, channels) == 0);
static_assert(offsetof(DecoderOptionBlock, flags) == 4);
static_assert(offsetof(DecoderOptionBlock, sampleRate) == 8);

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

class Vbmp3Test : public ::testing::Test {
  protected:
    void SetUp() override { DecoderStartup(); }
    void TearDown() override { DecoderStartup(); }

    fs::path WriteMp3(const std::string& name, const Bytes& bytes) {
        const fs::path path = dir_ / name;
        WriteFile(path, bytes);
        return path;
    }

    TempDir dir_;
};

// --- Streams that must decode -------------------------------------------------------

struct StreamCase {
    const char* name;
    int rate;
    int channels;
    double seconds;
    int kbps;
    int mpegVersion;
    bool tagged;      // ID3v2 in front, APE and ID3v1 behind
    bool freeFormat;  // made by the lame command with --freeformat
};

void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.name;
}

class DecodeStream : public Vbmp3Test, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(DecodeStream, WritesTheSourcePcmAtItsOwnRateAndChannels) {
    const StreamCase& c = GetParam();
    const Pcm source = MakeTone(c.rate, c.channels, c.seconds);
    Bytes mp3 = c.freeFormat ? EncodeWithLameCli(
                                   source, "--freeformat -b " + std::to_string(c.kbps), dir_.Path())
                             : EncodeMp3(source, c.kbps);
    ASSERT_FALSE(mp3.empty());
    if (c.tagged) {
        mp3 = Concat({Id3v2Tag(), mp3, ApeTag(), Id3v1Tag()});
    }
    const fs::path in = WriteMp3("in.mp3", mp3);
    const fs::path out = dir_ / "out.wav";

    const BatchRun run = RunBatch(in, out);
    ASSERT_TRUE(run.opened);
    ASSERT_TRUE(run.begun);
    EXPECT_EQ(run.result, VBMP3_RESULT_COMPLETE);

    EXPECT_EQ(run.info.sampleRate, c.rate);
    EXPECT_EQ(run.info.channels, c.channels);
    EXPECT_EQ(run.info.mpegVersion, c.mpegVersion);
    EXPECT_EQ(run.info.layer, 3);
    EXPECT_EQ(run.info.outputSampleRate, c.rate);  // {0, 0, 44100} keeps the source's rate
    EXPECT_EQ(run.info.outputChannels, c.channels);
    EXPECT_EQ(run.info.fileBytes, int64_t(mp3.size()));
    const int64_t trailing = c.tagged ? int64_t(ApeTag().size() + Id3v1Tag().size()) : 0;
    const int64_t leading = c.tagged ? int64_t(Id3v2Tag().size()) : 0;
    EXPECT_EQ(run.info.audioEndBytes, int64_t(mp3.size()) - trailing);
    EXPECT_EQ(run.info.audioStartBytes, leading);
    EXPECT_EQ(run.info.lengthUnitBytes, 1);
    EXPECT_EQ(run.info.TotalLength, run.info.audioEndBytes - leading);

    // Progress: never backwards, ends exactly at TotalLength, i.e. 100 %.
    ASSERT_FALSE(run.positions.empty());
    EXPECT_TRUE(std::is_sorted(run.positions.begin(), run.positions.end()));
    EXPECT_EQ(run.positions.back(), run.info.TotalLength);
    EXPECT_EQ(run.lastPercent, 100);

    const Wav wav = ReadWav(out);
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.formatTag, 1);
    EXPECT_EQ(wav.bits, 16);
    EXPECT_EQ(wav.pcm.rate, c.rate);
    EXPECT_EQ(wav.pcm.channels, c.channels);
    // The LAME info frame makes the decode gapless: the exact input length.
    EXPECT_EQ(wav.pcm.Frames(), source.Frames());
    EXPECT_GT(Correlation(wav.pcm, source), 0.95);
    EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"in.mp3", "out.wav"}));
}

INSTANTIATE_TEST_SUITE_P(
    Streams, DecodeStream,
    ::testing::Values(StreamCase{"Stereo44k128", 44100, 2, 5.0, 128, 10, false, false},
                      StreamCase{"Mono48k", 48000, 1, 2.0, 64, 10, false, false},
                      StreamCase{"Mpeg2At22k", 22050, 2, 2.0, 64, 20, false, false},
                      StreamCase{"Mpeg25At8kMono", 8000, 1, 2.0, 32, 25, false, false},
                      StreamCase{"Id3v2ApeId3v1", 44100, 2, 2.0, 128, 10, true, false},
                      StreamCase{"FreeFormat", 44100, 2, 2.0, 256, 10, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Vbmp3Test, LongFileIsDecodedOverManyPollsWithRisingProgress) {
    const Pcm source = MakeTone(44100, 2, 30.0);
    const fs::path in = WriteMp3("long.mp3", EncodeMp3(source, 128));
    const BatchRun run = RunBatch(in, dir_ / "long.wav");
    ASSERT_EQ(run.result, VBMP3_RESULT_COMPLETE);
    // 1149 frames: each poll does a bounded, real share of the work.
    EXPECT_GE(run.positions.size(), 8u);
    EXPECT_LE(run.positions.size(), 1149u / 16);
    int between = 0;
    for (size_t i = 0; i + 1 < run.positions.size(); ++i) {
        EXPECT_LT(run.positions[i], run.positions[i + 1]);
        between += run.positions[i] > 0 && run.positions[i] < run.info.TotalLength;
    }
    EXPECT_GE(between, 4);
}

TEST_F(Vbmp3Test, ProgressLeavesOutALargeCoverPicture) {
    // 4 MB of picture in front of 10 s of audio: the bar must not start near the end.
    const Bytes audio = EncodeMp3(MakeTone(44100, 2, 10.0), 128);
    const Bytes tag = Id3v2TagWithPicture(4 * 1000 * 1000);
    const Bytes mp3 = Concat({tag, audio, Id3v1Tag()});
    const BatchRun run = RunBatch(WriteMp3("cover.mp3", mp3), dir_ / "cover.wav");
    ASSERT_EQ(run.result, VBMP3_RESULT_COMPLETE);
    EXPECT_EQ(run.info.audioStartBytes, int64_t(tag.size()));
    EXPECT_EQ(run.info.TotalLength, int32_t(audio.size()));
    ASSERT_GE(run.positions.size(), 3u);
    // 64 of 383 frames per poll: the first poll is about 17 % of the way.
    EXPECT_LT(run.positions[0] * int64_t(100) / run.info.TotalLength, 30);
    EXPECT_EQ(run.positions.back(), run.info.TotalLength);
}

TEST_F(Vbmp3Test, FileAbove21MBKeepsProgressWithin32Bits) {
    // position * 100 must not overflow a signed 32-bit integer: above 21474836 bytes the
    // unit grows to a power of two of bytes. 32 kHz mono at 320 kbit/s keeps the decode
    // short.
    const Bytes second = EncodeMp3(MakeTone(32000, 1, 1.0), 320, false);
    Bytes mp3;
    while (mp3.size() <= 22u * 1000 * 1000) {
        mp3.insert(mp3.end(), second.begin(), second.end());
    }
    const BatchRun run = RunBatch(WriteMp3("big.mp3", mp3), dir_ / "big.wav");
    ASSERT_EQ(run.result, VBMP3_RESULT_COMPLETE);
    EXPECT_EQ(run.info.lengthUnitBytes, 2);
    EXPECT_EQ(run.info.TotalLength, int32_t(mp3.size() / 2));
    EXPECT_LE(int64_t(run.info.TotalLength) * 100, INT32_MAX);
    EXPECT_EQ(run.positions.back(), run.info.TotalLength);
    EXPECT_EQ(run.lastPercent, 100);
    EXPECT_TRUE(std::is_sorted(run.positions.begin(), run.positions.end()));
}

TEST_F(Vbmp3Test, OptionsChangeChannelsAndRateOnlyWhenAskedFor) {
    const Pcm source = MakeTone(48000, 2, 2.0);
    const fs::path in = WriteMp3("in.mp3", EncodeMp3(source, 128));
    struct {
        DecoderOptionBlock options;
        int rate;
        int channels;
    } cases[] = {
        {{0, 0, 44100}, 48000, 2},                      // the program's block: as the source
        {{1, 0, 22050}, 48000, 1},                      // mono; rate ignored without the flag
        {{0, VBMP3_OPTION_RESAMPLE, 24000}, 24000, 2},  // resampled
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        ASSERT_EQ(DecoderSetOptions(&c.options), 1);
        Mp3StreamInfo info{};
        ASSERT_EQ(DecoderOpenInput(in.c_str(), &info), 1);
        EXPECT_EQ(info.outputSampleRate, c.rate);
        EXPECT_EQ(info.outputChannels, c.channels);
        const fs::path out = dir_ / "out.wav";
        ASSERT_EQ(DecoderBeginWavOutput(out.c_str()), 1);
        while (DecoderPoll(nullptr)) {
        }
        ASSERT_EQ(DecoderLastResult(), VBMP3_RESULT_COMPLETE);
        const Wav wav = ReadWav(out);
        ASSERT_TRUE(wav.valid);
        EXPECT_EQ(wav.pcm.rate, c.rate);
        EXPECT_EQ(wav.pcm.channels, c.channels);
        const double seconds = double(wav.pcm.Frames()) / c.rate;
        EXPECT_NEAR(seconds, 2.0, 0.05);
    }
}

TEST_F(Vbmp3Test, InvalidOptionsAreRefusedAndTheOldOnesStay) {
    const DecoderOptionBlock mono{1, 0, 0};
    ASSERT_EQ(DecoderSetOptions(&mono), 1);
    const DecoderOptionBlock bad[] = {{3, 0, 44100},
                                      {-1, 0, 44100},
                                      {0, 2, 44100},
                                      {0, VBMP3_OPTION_RESAMPLE, 0},
                                      {0, VBMP3_OPTION_RESAMPLE, 96000}};
    for (const auto& b : bad) {
        EXPECT_EQ(DecoderSetOptions(&b), 0);
    }
    EXPECT_EQ(DecoderSetOptions(nullptr), 0);
    const fs::path in = WriteMp3("in.mp3", EncodeMp3(MakeTone(44100, 2, 0.5), 128));
    Mp3StreamInfo info{};
    ASSERT_EQ(DecoderOpenInput(in.c_str(), &info), 1);
    EXPECT_EQ(info.outputChannels, 1);
    // DecoderStartup restores the defaults.
    DecoderStartup();
    ASSERT_EQ(DecoderOpenInput(in.c_str(), &info), 1);
    EXPECT_EQ(info.outputChannels, 2);
}

// --- Inputs that must be refused ----------------------------------------------------

TEST_F(Vbmp3Test, RefusesWhatIsNotMpegAudio) {
    std::mt19937 random(1234);
    Bytes noise(200000);
    for (auto& b : noise) {
        b = uint8_t(random());
    }
    const Pcm tone = MakeTone(44100, 2, 2.0);
    const Bytes mp3 = EncodeMp3(tone, 128);
    fs::create_directory(dir_ / "folder.mp3");
    ASSERT_EQ(::mkfifo((dir_ / "fifo.mp3").c_str(), 0600), 0);  // no writer: open must not wait
    fs::create_symlink("/dev/zero", dir_ / "device.mp3");
    const struct {
        const char* name;
        fs::path path;
    } cases[] = {
        {"wav renamed", WriteMp3("wav.mp3", WavBytes(tone))},
        {"id3 only", WriteMp3("tags.mp3", Concat({Id3v2Tag(), Id3v1Tag()}))},
        {"random bytes", WriteMp3("random.mp3", noise)},
        {"zero length", WriteMp3("empty.mp3", {})},
        {"id3 and half a frame",
         WriteMp3("half.mp3", Concat({Id3v2Tag(), Bytes(mp3.begin(), mp3.begin() + 200)}))},
        {"missing", dir_ / "missing.mp3"},
        {"folder", dir_ / "folder.mp3"},
        {"fifo", dir_ / "fifo.mp3"},
        {"device", dir_ / "device.mp3"},
        {"empty path", fs::path()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mp3StreamInfo info;
        std::memset(&info, 0xAB, sizeof info);
        EXPECT_EQ(DecoderOpenInput(c.path.c_str(), &info), 0);
        EXPECT_EQ(info.TotalLength, 0);
        EXPECT_EQ(info.sampleRate, 0);
        // Nothing is open afterwards.
        EXPECT_EQ(DecoderBeginWavOutput((dir_ / "out.wav").c_str()), 0);
        int32_t position = -1;
        EXPECT_EQ(DecoderPoll(&position), 0);
    }
    EXPECT_EQ(DecoderOpenInput(nullptr, nullptr), 0);
    EXPECT_FALSE(fs::exists(dir_ / "out.wav"));
}

// --- Broken streams -----------------------------------------------------------------

TEST_F(Vbmp3Test, TruncatedStreamIsACompleteDecodeOfWhatIsThere) {
    const Pcm source = MakeTone(44100, 2, 4.0);
    Bytes mp3 = EncodeMp3(source, 128);
    mp3.resize(mp3.size() * 6 / 10 + 123);  // cut inside a frame
    const BatchRun run = RunBatch(WriteMp3("cut.mp3", mp3), dir_ / "cut.wav");
    ASSERT_EQ(run.result, VBMP3_RESULT_COMPLETE);
    EXPECT_EQ(run.lastPercent, 100);
    const Wav wav = ReadWav(dir_ / "cut.wav");
    ASSERT_TRUE(wav.valid);
    EXPECT_NEAR(double(wav.pcm.Frames()), source.Frames() * 0.6, 2 * 1152);
    EXPECT_GT(Correlation(wav.pcm, source), 0.95);
}

// Junk after the audio ends the decode as the mpg123 command ends it: the same samples.
TEST_F(Vbmp3Test, JunkAfterTheAudioDecodesAsTheMpg123CommandDoes) {
    if (!HaveMpg123Cli()) {
        GTEST_SKIP() << "the mpg123 command is not installed";
    }
    const Pcm source = MakeTone(44100, 2, 3.0);
    struct Case {
        const char* name;
        bool infoFrame;
        Bytes tail;
        size_t cutTo;      // 0: keep the whole stream
        bool peerOfClean;  // compare with mpg123's decode of the stream without the junk
    };
    const Case cases[] = {
        {"1100 zeros", true, Bytes(1100, 0), 0, false},
        {"5000 zeros, no info frame", false, Bytes(5000, 0), 0, false},
        {"3000 random bytes", true, RandomBytes(3000, 1), 0, false},
        {"3000 random bytes, no info frame", false, RandomBytes(3000, 12), 0, false},
        {"cut inside a frame", true, {}, 20000, false},
        // These bytes hold a false frame header of another sample rate. libmpg123 decodes
        // it; mpg123 -w then starts its WAV file afresh and keeps nothing but that frame.
        // The frame is junk: the WAV holds the audio, as without the junk.
        {"3000 random bytes with a frame of another rate", true, RandomBytes(3000, 5), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes mp3 = EncodeMp3(source, 128, c.infoFrame);
        if (c.cutTo != 0) {
            mp3.resize(c.cutTo);
        }
        const fs::path clean = WriteMp3("clean.mp3", mp3);
        mp3.insert(mp3.end(), c.tail.begin(), c.tail.end());
        const fs::path in = WriteMp3("in.mp3", mp3);
        ASSERT_TRUE(DecodeWithMpg123Cli(c.peerOfClean ? clean : in, dir_ / "peer.wav"));
        const BatchRun run = RunBatch(in, dir_ / "out.wav");
        ASSERT_EQ(run.result, VBMP3_RESULT_COMPLETE);
        EXPECT_EQ(run.lastPercent, 100);
        const Wav ours = ReadWav(dir_ / "out.wav");
        const Wav peer = ReadWav(dir_ / "peer.wav");
        ASSERT_TRUE(ours.valid);
        ASSERT_TRUE(peer.valid);
        EXPECT_EQ(ours.pcm.rate, peer.pcm.rate);
        EXPECT_EQ(ours.pcm.channels, peer.pcm.channels);
        EXPECT_GT(ours.pcm.Frames(), 0u);
        EXPECT_TRUE(ours.pcm.samples == peer.pcm.samples)
            << ours.pcm.Frames() << " frames against " << peer.pcm.Frames();
        fs::remove(dir_ / "out.wav");
        fs::remove(dir_ / "peer.wav");
    }
}

double Rms(const std::vector<int16_t>& samples, size_t from) {
    double sum = 0;
    for (size_t i = from; i < samples.size(); ++i) {
        sum += double(samples[i]) * samples[i];
    }
    return samples.size() > from ? std::sqrt(sum / double(samples.size() - from)) : 0.0;
}

// Junk in the middle: the mpg123 command stops there (and reports success with half the
// audio); the decode goes on with the frames after it, so no audio is lost.
TEST_F(Vbmp3Test, JunkInTheMiddleIsSkippedAndTheRestDecoded) {
    if (!HaveMpg123Cli()) {
        GTEST_SKIP() << "the mpg123 command is not installed";
    }
    const Pcm source = MakeTone(44100, 2, 4.0);
    const Bytes mp3 = EncodeMp3(source, 128);
    const auto half = long(mp3.size() / 2);
    const Bytes junks[] = {RandomBytes(10000, 1), RandomBytes(100000, 2), Bytes(10000, 0)};
    for (const Bytes& junk : junks) {
        SCOPED_TRACE(junk.size());
        const fs::path in = WriteMp3("in.mp3", Concat({Bytes(mp3.begin(), mp3.begin() + half), junk,
                                                       Bytes(mp3.begin() + half, mp3.end())}));
        ASSERT_TRUE(DecodeWithMpg123Cli(in, dir_ / "peer.wav"));
        const BatchRun run = RunBatch(in, dir_ / "out.wav");
        ASSERT_EQ(run.result, VBMP3_RESULT_COMPLETE);
        EXPECT_EQ(run.lastPercent, 100);
        const Wav ours = ReadWav(dir_ / "out.wav");
        const Wav peer = ReadWav(dir_ / "peer.wav");
        ASSERT_TRUE(ours.valid);
        ASSERT_TRUE(peer.valid);
        // Up to the junk, the same samples as the mpg123 command...
        ASSERT_LT(peer.pcm.Frames(), source.Frames() * 6 / 10);
        ASSERT_GT(ours.pcm.samples.size(), peer.pcm.samples.size());
        EXPECT_TRUE(
            std::equal(peer.pcm.samples.begin(), peer.pcm.samples.end(), ours.pcm.samples.begin()));
        // ...and then the second half too: all of the audio, within a frame or two, and
        // the tone at its level to the end.
        EXPECT_NEAR(double(ours.pcm.Frames()), double(source.Frames()), 2 * 1152);
        const double level = Rms(source.samples, 0);
        EXPECT_NEAR(Rms(ours.pcm.samples, ours.pcm.samples.size() * 6 / 10), level, level * 0.1);
        fs::remove(dir_ / "out.wav");
        fs::remove(dir_ / "peer.wav");
    }
}

TEST_F(Vbmp3Test, FramesThatDecodeToNoAudioAreNotAConversion) {
    // libmp3lame's stream for no samples: an info frame and padding frames, all trimmed.
    const fs::path in = WriteMp3("silent.mp3", EncodeMp3(Pcm{44100, 2, {}}, 128));
    const BatchRun run = RunBatch(in, dir_ / "silent.wav");
    ASSERT_TRUE(run.begun);
    EXPECT_EQ(run.result, VBMP3_RESULT_NO_AUDIO);
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"silent.mp3"});
}

// A LAME info frame's big-endian frame count, written over the one in mp3.
void SetInfoFrameCount(Bytes& mp3, uint32_t frames) {
    const auto info =
        std::search(mp3.begin(), mp3.begin() + 64, std::begin("Info"), std::end("Info") - 1);
    ASSERT_NE(info, mp3.begin() + 64);
    const size_t at = size_t(info - mp3.begin()) + 8;
    for (int i = 0; i < 4; ++i) {
        mp3[at + size_t(i)] = uint8_t(frames >> (24 - 8 * i));
    }
}

TEST_F(Vbmp3Test, AFrameCountTheFileCannotHoldIsIgnored) {
    const Pcm source = MakeTone(44100, 2, 0.05);
    for (uint32_t claim : {1500000000u, 0xFFFFFFFFu, 100000u}) {
        SCOPED_TRACE(claim);
        Bytes mp3 = EncodeMp3(source, 128);  // 1.7 kB: room for 16 frames at most
        SetInfoFrameCount(mp3, claim);
        const BatchRun run = RunBatch(WriteMp3("crafted.mp3", mp3), dir_ / "crafted.wav");
        ASSERT_EQ(run.result, VBMP3_RESULT_COMPLETE);
        // The length comes from the frames there are, not from the claim.
        EXPECT_GT(run.info.estimatedSamples, 0);
        EXPECT_LT(run.info.estimatedSamples, 10000);
        const Wav wav = ReadWav(dir_ / "crafted.wav");
        ASSERT_TRUE(wav.valid);
        EXPECT_GE(wav.pcm.Frames(), source.Frames());
        EXPECT_LE(wav.pcm.Frames(), source.Frames() + 3 * 1152);
        if (HaveMpg123Cli()) {
            ASSERT_TRUE(
                DecodeWithMpg123Cli(dir_ / "crafted.mp3", dir_ / "peer.wav", "--no-infoframe"));
            EXPECT_TRUE(ReadWav(dir_ / "peer.wav").pcm.samples == wav.pcm.samples);
        }
    }
}

TEST_F(Vbmp3Test, AWavBeyondFourGibibytesIsRefusedBeforeWriting) {
    // An info frame that claims a million frames (6.5 hours of 44.1 kHz stereo: 4.6 GB of
    // WAV) in a file that can hold them: real frames, then a sparse hole up to 110 MB.
    Bytes mp3 = EncodeMp3(MakeTone(44100, 2, 1.0), 128);
    SetInfoFrameCount(mp3, 1000000);
    const fs::path in = WriteMp3("long.mp3", mp3);
    fs::resize_file(in, 110u * 1000 * 1000);
    struct Case {
        DecoderOptionBlock options;
        bool refused;
    };
    const Case cases[] = {
        {{0, 0, 44100}, true},   // stereo: 4.6 GB
        {{1, 0, 44100}, false},  // the same as mono: 2.3 GB fits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.channels);
        ASSERT_EQ(DecoderSetOptions(&c.options), 1);
        Mp3StreamInfo info{};
        ASSERT_EQ(DecoderOpenInput(in.c_str(), &info), 1);
        EXPECT_GT(info.estimatedSamples, 1150000000);  // the claim is believed
        ASSERT_EQ(DecoderBeginWavOutput((dir_ / "long.wav").c_str()), 1);
        if (c.refused) {
            EXPECT_EQ(DecoderPoll(nullptr), 0);
            EXPECT_EQ(DecoderLastResult(), VBMP3_RESULT_TOO_LARGE);
            EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"long.mp3"});
        } else {
            // One second of audio, then zeros: written as far as the frames go.
            while (DecoderPoll(nullptr)) {
            }
            EXPECT_EQ(DecoderLastResult(), VBMP3_RESULT_COMPLETE);
            EXPECT_NEAR(double(ReadWav(dir_ / "long.wav").pcm.Frames()), 44100.0, 1152);
            fs::remove(dir_ / "long.wav");
        }
    }
}

// --- Output ------------------------------------------------------------------------

TEST_F(Vbmp3Test, OutputAppearsOnlyWhenComplete) {
    const fs::path in = WriteMp3("in.mp3", EncodeMp3(MakeTone(44100, 2, 10.0), 128));
    const fs::path out = dir_ / "out.wav";
    ASSERT_EQ(DecoderOpenInput(in.c_str(), nullptr), 1);
    ASSERT_EQ(DecoderBeginWavOutput(out.c_str()), 1);
    EXPECT_EQ(DecoderBeginWavOutput(out.c_str()), 0);  // one output at a time
    ASSERT_EQ(DecoderPoll(nullptr), 1);
    // While decoding, only the temporary exists, beside the destination.
    std::vector<std::string> entries = dir_.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].rfind(".out.wav.", 0), 0u) << entries[0];
    EXPECT_EQ(entries[0].size(), std::string(".out.wav.XXXXXX.part").size());
    EXPECT_EQ(entries[0].substr(entries[0].size() - 5), ".part");
    EXPECT_EQ(DecoderLastResult(), VBMP3_RESULT_NONE);

    // Closing in the middle discards it.
    EXPECT_EQ(DecoderCloseInput(), 1);
    EXPECT_EQ(DecoderLastResult(), VBMP3_RESULT_ABORTED);
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"in.mp3"});
    EXPECT_EQ(DecoderCloseInput(), 1);  // nothing open: harmless
    EXPECT_EQ(DecoderPoll(nullptr), 0);

    // A second output of the same open input decodes it again, identically.
    ASSERT_EQ(DecoderOpenInput(in.c_str(), nullptr), 1);
    for (const char* name : {"a.wav", "b.wav"}) {
        ASSERT_EQ(DecoderBeginWavOutput((dir_ / name).c_str()), 1);
        while (DecoderPoll(nullptr)) {
        }
        ASSERT_EQ(DecoderLastResult(), VBMP3_RESULT_COMPLETE);
    }
    EXPECT_EQ(ReadFile(dir_ / "a.wav"), ReadFile(dir_ / "b.wav"));
}

// Destination names up to the file system's limit of 255 bytes, multi-byte ones too.
TEST_F(Vbmp3Test, EveryNameTheFileSystemTakesGetsItsOutput) {
    const fs::path in = WriteMp3("in.mp3", EncodeMp3(MakeTone(44100, 2, 1.0), 128));
    ASSERT_EQ(RunBatch(in, dir_ / "short.wav").result, VBMP3_RESULT_COMPLETE);
    for (const std::string& name : longnames::Names(".wav")) {
        SCOPED_TRACE(name);
        ASSERT_EQ(DecoderOpenInput(in.c_str(), nullptr), 1);
        ASSERT_EQ(DecoderBeginWavOutput((dir_ / name).c_str()), 1);
        const std::vector<std::string> entries = dir_.Entries();
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_TRUE(longnames::IsTemporaryOf(entries[0], name));
        while (DecoderPoll(nullptr)) {
        }
        EXPECT_EQ(DecoderLastResult(), VBMP3_RESULT_COMPLETE);
        std::vector<std::string> expected = {"in.mp3", name, "short.wav"};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(dir_.Entries(), expected);
        EXPECT_EQ(ReadFile(dir_ / name), ReadFile(dir_ / "short.wav"));
        fs::remove(dir_ / name);
    }
}

// What a killed run left goes at the next output for that destination, however soon; the
// file of a live writer (here: a file under the writer's lock) stays.
TEST_F(Vbmp3Test, TheNextOutputRemovesAKilledRunsTemporaryAtOnce) {
    const fs::path in = WriteMp3("in.mp3", EncodeMp3(MakeTone(44100, 2, 1.0), 128));
    WriteFile(dir_ / ".out.wav.AbCd12.part", Bytes{1, 2, 3});
    WriteFile(dir_ / ".out.wav.Live12.part", Bytes{1, 2, 3});
    const int live = ::open((dir_ / ".out.wav.Live12.part").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(RunBatch(in, dir_ / "out.wav").result, VBMP3_RESULT_COMPLETE);
    ::close(live);
    EXPECT_EQ(dir_.Entries(),
              (std::vector<std::string>{".out.wav.Live12.part", "in.mp3", "out.wav"}));
}

TEST_F(Vbmp3Test, UnusableDestinationIsReportedAndLeavesNothing) {
    const fs::path in = WriteMp3("in.mp3", EncodeMp3(MakeTone(44100, 2, 1.0), 128));
    // Begin fails where no file can be created.
    for (const fs::path& out : {dir_ / "no-such-folder" / "out.wav", in / "out.wav"}) {
        ASSERT_EQ(DecoderOpenInput(in.c_str(), nullptr), 1);
        EXPECT_EQ(DecoderBeginWavOutput(out.c_str()), 0);
        EXPECT_EQ(DecoderPoll(nullptr), 0);
    }
    // A folder in the destination's place cannot be replaced: the decode fails at the end.
    fs::create_directory(dir_ / "taken.wav");
    const BatchRun run = RunBatch(in, dir_ / "taken.wav");
    ASSERT_TRUE(run.begun);
    EXPECT_EQ(run.result, VBMP3_RESULT_WRITE_ERROR);
    EXPECT_TRUE(fs::is_directory(dir_ / "taken.wav"));
    EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"in.mp3", "taken.wav"}));
}

// Writing stops with an error after limitBytes, as on a full disk: RLIMIT_FSIZE makes
// write() fail with EFBIG past the limit (SIGXFSZ is ignored for the duration).
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t limitBytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = limitBytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, oldHandler_);
    }

  private:
    rlimit saved_{};
    sighandler_t oldHandler_;
};

TEST_F(Vbmp3Test, WriteFailureMidwayLeavesNoFile) {
    const fs::path in = WriteMp3("in.mp3", EncodeMp3(MakeTone(44100, 2, 10.0), 128));
    {
        FileSizeLimit limit(600 * 1024);  // the WAV needs 1.7 MiB
        const BatchRun run = RunBatch(in, dir_ / "out.wav");
        ASSERT_TRUE(run.begun);
        EXPECT_EQ(run.result, VBMP3_RESULT_WRITE_ERROR);
    }
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"in.mp3"});
}

TEST_F(Vbmp3Test, FullFileSystemLeavesNoFile) {
    const fs::path mount = dir_ / "small";
    fs::create_directory(mount);
    if (::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=512k") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    const fs::path in = WriteMp3("in.mp3", EncodeMp3(MakeTone(44100, 2, 10.0), 128));
    const BatchRun run = RunBatch(in, mount / "out.wav");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(mount)) {
        left.push_back(e.path().filename().string());
    }
    ::umount(mount.c_str());
    ASSERT_TRUE(run.begun);
    EXPECT_EQ(run.result, VBMP3_RESULT_WRITE_ERROR);
    EXPECT_TRUE(left.empty());
}

}  // namespace
}  // namespace vbmp3test

namespace vbmp3test {
namespace {

// --- How the finished WAV file takes its place --------------------------------------

TEST_F(Vbmp3Test, OutputModesPlaceTheFinishedFile) {
    const Bytes old = {'o', 'l', 'd'};
    const fs::path in = WriteMp3("in.mp3", EncodeMp3(MakeTone(44100, 2, 5.0), 128));
    const fs::path out = dir_ / "out.wav";
    const fs::path target = dir_ / "target.wav";
    struct Case {
        const char* name;
        int32_t mode;
        std::function<void()> during;  // done to the destination while the decode runs
        int32_t result;
    };
    const Case cases[] = {
        {"free, stays free", VBMP3_OUTPUT_NOREPLACE, [] {}, VBMP3_RESULT_COMPLETE},
        {"free, then taken", VBMP3_OUTPUT_NOREPLACE, [&] { WriteFile(out, old); },
         VBMP3_RESULT_WRITE_ERROR},
        {"read-only file", VBMP3_OUTPUT_REPLACE,
         [&] {
             WriteFile(out, old);
             fs::permissions(out, fs::perms::owner_read);
         },
         VBMP3_RESULT_COMPLETE},
        {"symbolic link", VBMP3_OUTPUT_REPLACE,
         [&] {
             WriteFile(target, old);
             fs::permissions(target, fs::perms::owner_read);
             fs::create_symlink(target, out);
         },
         VBMP3_RESULT_COMPLETE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(DecoderSetWavOutputMode(c.mode), 1);
        ASSERT_EQ(DecoderOpenInput(in.c_str(), nullptr), 1);
        ASSERT_EQ(DecoderBeginWavOutput(out.c_str()), 1);
        ASSERT_NE(DecoderPoll(nullptr), 0) << DecoderLastResult();
        c.during();
        while (DecoderPoll(nullptr) != 0) {
        }
        EXPECT_EQ(DecoderLastResult(), c.result);
        EXPECT_FALSE(fs::is_symlink(out));
        EXPECT_EQ(ReadFile(out) == old, c.result != VBMP3_RESULT_COMPLETE);
        if (fs::exists(target)) {
            EXPECT_EQ(ReadFile(target), old) << "the link's target is never written";
            EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read);
        }
        for (const std::string& name : dir_.Entries())
            EXPECT_EQ(name.find(".part"), std::string::npos) << name;
        fs::remove(out);
        fs::remove(target);
    }
    EXPECT_EQ(DecoderSetWavOutputMode(2), 0);
    // DecoderStartup brings back the default: a taken destination is replaced.
    ASSERT_EQ(DecoderSetWavOutputMode(VBMP3_OUTPUT_NOREPLACE), 1);
    DecoderStartup();
    WriteFile(out, old);
    EXPECT_EQ(RunBatch(in, out).result, VBMP3_RESULT_COMPLETE);
    EXPECT_NE(ReadFile(out), old);
}

}  // namespace
}  // namespace vbmp3test
