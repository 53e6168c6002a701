// Real encodes through libgogo, checked by walking the frames and decoding with libmpg123.
#include <gtest/gtest.h>

#include <cstring>

#include "GogoTestSupport.h"
#include "Mp3Probe.h"
#include "WavBuilder.h"

namespace gogotest {
namespace {

class GogoEncode : public ScratchDir {};

TEST_F(GogoEncode, StereoSineAt128JointIsGaplessAndSameSound) {
    // Three seconds plus 123 frames, so the input does not end on a frame boundary.
    const uint32_t frames = 44100 * 3 + 123;
    auto src = Sine(frames, 2, 44100);
    WriteFile(Path("in.wav"), BuildWav({}, src));
    EncodeRun run = RunEncode(Path("in.wav"), Path("out.mp3"));
    ASSERT_EQ(run.detect, GOGO_OK);
    EXPECT_EQ(run.last, GOGO_END);
    // One processFrame call is made per MP3 frame, so the call count must match the frame count
    // reported when the set-up finished.
    EXPECT_EQ(run.calls, run.allFrames);

    FrameScan scan = ScanFrames(run.output.data(), run.output.size());
    ASSERT_TRUE(scan.wellFormed);
    // The info frame is not counted among the audio frames, which must match AllFrames exactly.
    EXPECT_TRUE(scan.infoFrame);
    EXPECT_EQ(scan.audioFrames, run.allFrames);
    EXPECT_EQ(scan.bitRates, std::set<int>{128});
    EXPECT_EQ(scan.modeBits, 1);  // joint stereo
    EXPECT_EQ(scan.mpegVersion, 1);

    Decoded d = Decode(run.output.data(), run.output.size());
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.rate, 44100);
    EXPECT_EQ(d.channels, 2);
    EXPECT_EQ(d.Frames(), frames);
    // Each channel is compared with its own source channel; a result above 0.98 means the two are
    // nearly the same signal.
    EXPECT_GT(Correlation(src, 2, d, 0, 0), 0.98);
    EXPECT_GT(Correlation(src, 2, d, 1, 0), 0.98);
}

// Frame count contract over lengths around the frame boundaries, for 1152- and 576-sample
// frames: frames in the file (info frame excluded) = AllFrames = calls.
TEST_F(GogoEncode, AllFramesIsExactAroundFrameBoundaries) {
    struct Case {
        uint32_t rate;
        int kbps;
    };
    for (Case c : {Case{44100, 128}, Case{22050, 64}, Case{8000, 32}}) {
        // Each length sits at, just under or just over a multiple of 576 or 1152 samples, the
        // frame sizes used across these three rates.
        for (uint32_t n : {1u, 575u, 576u, 577u, 1151u, 1152u, 1153u, 2304u, 5000u}) {
            SCOPED_TRACE("rate " + std::to_string(c.rate) + " n " + std::to_string(n));
            WavSpec desc;
            desc.sampleRate = c.rate;
            WriteFile(Path("in.wav"), BuildWav(desc, Sine(n, 2, c.rate)));
            EncodeRun run = RunEncode(Path("in.wav"), Path("out.mp3"),
                                      [&] { MPGE_setConfigure(MC_BITRATE, c.kbps, 0); });
            ASSERT_EQ(run.detect, GOGO_OK);
            EXPECT_EQ(run.last, GOGO_END);
            EXPECT_EQ(run.calls, run.allFrames);
            FrameScan scan = ScanFrames(run.output.data(), run.output.size());
            ASSERT_TRUE(scan.wellFormed);
            EXPECT_EQ(scan.audioFrames, run.allFrames);
            EXPECT_EQ(scan.sampleRate, static_cast<int>(c.rate));
            // The decode must come back with exactly n samples, so any padding at the start or the
            // end has to be dropped.
            EXPECT_EQ(Decode(run.output.data(), run.output.size()).Frames(), n);
        }
    }
}

// A rate above what the stream's MPEG version carries is encoded at that version's
// highest rate, at the input's own sample rate.
TEST_F(GogoEncode, LowSampleRatesTakeTheHighestRateOfTheirVersion) {
    struct Case {
        uint32_t rate;
        int kbps;
        int expectedKbps;
        int mpegVersion;
    };
    // For example, 8000 Hz at 128 comes out at 64 in every frame, the top rate of its version.
    // 22050 Hz at 128 is a rate its version has, so it stays 128.
    for (Case c : {Case{8000, 128, 64, 25}, Case{11025, 128, 64, 25}, Case{12000, 160, 64, 25},
                   Case{16000, 192, 160, 2}, Case{22050, 320, 160, 2}, Case{24000, 224, 160, 2},
                   Case{22050, 128, 128, 2}}) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz at " + std::to_string(c.kbps));
        const uint32_t frames = c.rate + 77;
        WavSpec desc;
        desc.sampleRate = c.rate;
        auto src = Sine(frames, 2, c.rate, 440.0);
        WriteFile(Path("in.wav"), BuildWav(desc, src));
        EncodeRun run = RunEncode(Path("in.wav"), Path("out.mp3"),
                                  [&] { MPGE_setConfigure(MC_BITRATE, c.kbps, 0); });
        ASSERT_EQ(run.detect, GOGO_OK);
        ASSERT_EQ(run.last, GOGO_END);
        FrameScan scan = ScanFrames(run.output.data(), run.output.size());
        ASSERT_TRUE(scan.wellFormed);
        EXPECT_EQ(scan.bitRates, std::set<int>{c.expectedKbps});
        EXPECT_EQ(scan.mpegVersion, c.mpegVersion);
        EXPECT_EQ(scan.sampleRate, static_cast<int>(c.rate));
        Decoded d = Decode(run.output.data(), run.output.size());
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.Frames(), frames);
        EXPECT_GT(Correlation(src, 2, d, 0, 0), 0.9);
    }
}

// Rates that are not MPEG rates go through LAME's resampler: the count and the length
// still match (lengths chosen away from a frame boundary).
TEST_F(GogoEncode, ResampledInputsKeepTheirLength) {
    struct Case {
        uint32_t rate;
        uint32_t n;
        int outRate;
    };
    for (Case c :
         {Case{96000, 123457, 48000}, Case{88200, 96000, 48000}, Case{37800, 1000, 32000}}) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.n));
        WavSpec desc;
        desc.sampleRate = c.rate;
        WriteFile(Path("in.wav"), BuildWav(desc, Sine(c.n, 2, c.rate)));
        EncodeRun run = RunEncode(Path("in.wav"), Path("out.mp3"));
        ASSERT_EQ(run.last, GOGO_END);
        EXPECT_EQ(run.calls, run.allFrames);
        FrameScan scan = ScanFrames(run.output.data(), run.output.size());
        EXPECT_EQ(scan.sampleRate, c.outRate);
        EXPECT_EQ(scan.audioFrames, run.allFrames);
        // The length scales by outRate / rate: 123457 samples from 96000 to 48000 Hz is 61728.5,
        // and the decode must land within one sample of that.
        double expected = static_cast<double>(c.n) * c.outRate / c.rate;
        EXPECT_NEAR(static_cast<double>(Decode(run.output.data(), run.output.size()).Frames()),
                    expected, 1.0);
    }
}

struct FormatCase {
    const char* name;
    WavSpec desc;
    int kbps;
    int mpegVersion;
};

class GogoFormats : public ScratchDir, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(GogoFormats, EncodesFaithfully) {
    const FormatCase& c = GetParam();
    // Two seconds of input at the case's own rate, whatever the channel count.
    const uint32_t frames = c.desc.sampleRate * 2;
    auto src = Sine(frames, c.desc.channels, c.desc.sampleRate, 440.0);
    WriteFile(Path("in.wav"), BuildWav(c.desc, src));
    EncodeRun run = RunEncode(Path("in.wav"), Path("out.mp3"),
                              [&] { MPGE_setConfigure(MC_BITRATE, c.kbps, 0); });
    ASSERT_EQ(run.detect, GOGO_OK);
    ASSERT_EQ(run.last, GOGO_END);
    FrameScan scan = ScanFrames(run.output.data(), run.output.size());
    ASSERT_TRUE(scan.wellFormed);
    EXPECT_EQ(scan.audioFrames, run.allFrames);
    EXPECT_EQ(scan.mpegVersion, c.mpegVersion);
    EXPECT_EQ(scan.bitRates, std::set<int>{c.kbps});
    // Mode bits of 3 mark a single channel, so mono inputs, and only those, must come out as mono
    // streams.
    EXPECT_EQ(scan.modeBits == 3, c.desc.channels == 1);
    Decoded d = Decode(run.output.data(), run.output.size());
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.rate, static_cast<long>(c.desc.sampleRate));
    EXPECT_EQ(d.channels, c.desc.channels);
    EXPECT_EQ(d.Frames(), frames);
    // A sine at the wrong pitch, a swapped or a garbled channel all fail this.
    for (int ch = 0; ch < c.desc.channels; ++ch) {
        EXPECT_GT(Correlation(src, c.desc.channels, d, ch, 0), 0.97) << "channel " << ch;
    }
}

// sub sets the subformat of the extensible layout and defaults to 1. Only the 0xFFFE cases below
// set it.
WavSpec MakeWavSpec(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                    uint16_t sub = 1) {
    WavSpec s;
    s.formatTag = tag;
    s.channels = channels;
    s.sampleRate = rate;
    s.bits = bits;
    s.subFormat = sub;
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, GogoFormats,
    ::testing::Values(FormatCase{"mono48k16", MakeWavSpec(1, 1, 48000, 16), 96, 1},
                      FormatCase{"stereo8bit", MakeWavSpec(1, 2, 44100, 8), 128, 1},
                      FormatCase{"mono8bit", MakeWavSpec(1, 1, 32000, 8), 64, 1},
                      FormatCase{"stereo24bit", MakeWavSpec(1, 2, 44100, 24), 192, 1},
                      FormatCase{"stereo32bit", MakeWavSpec(1, 2, 48000, 32), 160, 1},
                      FormatCase{"stereoFloat", MakeWavSpec(3, 2, 44100, 32), 128, 1},
                      FormatCase{"extensible24", MakeWavSpec(0xFFFE, 2, 44100, 24, 1), 128, 1},
                      FormatCase{"extensibleFloatMono", MakeWavSpec(0xFFFE, 1, 22050, 32, 3), 64,
                                 2},
                      FormatCase{"mono11k", MakeWavSpec(1, 1, 11025, 16), 32, 25}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GogoEncode, ChannelModesReachTheHeader) {
    WriteFile(Path("in.wav"), BuildWav({}, Sine(44100, 2, 44100)));
    struct Mode {
        int code;
        int headerBits;
    };
    // 0 mono, 1 stereo, 2 joint, 3 MS stereo (joint with mid/side forced), 4 dual channel.
    for (Mode m : {Mode{0, 3}, Mode{1, 0}, Mode{2, 1}, Mode{3, 1}, Mode{4, 2}}) {
        SCOPED_TRACE(m.code);
        EncodeRun run = RunEncode(Path("in.wav"), Path("out.mp3"),
                                  [&] { MPGE_setConfigure(MC_ENCODEMODE, m.code, 0); });
        ASSERT_EQ(run.last, GOGO_END);
        FrameScan scan = ScanFrames(run.output.data(), run.output.size());
        EXPECT_EQ(scan.modeBits, m.headerBits);
        Decoded d = Decode(run.output.data(), run.output.size());
        // Mode code 0 encodes the stereo input as mono, so only that mode decodes to one channel.
        EXPECT_EQ(d.channels, m.code == 0 ? 1 : 2);
    }
}

TEST_F(GogoEncode, EmphasisAndVbrSettingsTakeEffect) {
    auto src = Sine(44100 * 2, 2, 44100, 440.0);
    WriteFile(Path("in.wav"), BuildWav({}, src));
    EncodeRun run = RunEncode(Path("in.wav"), Path("out.mp3"), [] {
        MPGE_setConfigure(MC_VBR, 2, 0);
        MPGE_setConfigure(MC_VBRBITRATE, 32, 256);
        MPGE_setConfigure(MC_EMPHASIS, 3, 0);
    });
    ASSERT_EQ(run.last, GOGO_END);
    FrameScan scan = ScanFrames(run.output.data(), run.output.size());
    ASSERT_TRUE(scan.wellFormed);
    EXPECT_EQ(scan.audioFrames, run.allFrames);
    // More than one distinct rate shows that frames were sized one by one. The smallest and
    // largest must stay inside the 32 to 256 range that was set.
    EXPECT_GT(scan.bitRates.size(), 1u);  // VBR
    EXPECT_GE(*scan.bitRates.begin(), 32);
    EXPECT_LE(*scan.bitRates.rbegin(), 256);
    EXPECT_EQ(scan.emphasis, 3);
    Decoded d = Decode(run.output.data(), run.output.size());
    EXPECT_EQ(d.Frames(), src.size() / 2);
    EXPECT_GT(Correlation(src, 2, d, 0, 0), 0.97);
}

TEST_F(GogoEncode, Id3BlockLeadsTheMp3File) {
    std::vector<uint8_t> id3 = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20};
    id3.resize(30, 0);
    // The copy fills 15 bytes from offset 10, so the block is 10 leading bytes, 15 copied bytes
    // and 5 zero bytes, 30 in all.
    std::memcpy(id3.data() + 10, "TIT2\0\0\0\x05\0\0\0ABCD", 15);
    WriteFile(Path("in.wav"), BuildWav({}, Sine(20000, 2, 44100)));
    EncodeRun run = RunEncode(Path("in.wav"), Path("out.mp3"), [&] {
        MPGE_setConfigure(MC_OUTSTREAM, 0, 0);
        MPGE_setConfigure(MC_ADDTAG, static_cast<intptr_t>(id3.size()),
                          reinterpret_cast<intptr_t>(id3.data()));
        id3[20] = 'X';  // the library keeps its own copy
    });
    ASSERT_EQ(run.last, GOGO_END);
    // Puts the byte back to the 0 that was handed over, so the comparison checks the library's
    // copy against the original bytes, not the edited buffer.
    id3[20] = 0;
    ASSERT_GT(run.output.size(), id3.size());
    EXPECT_TRUE(std::equal(id3.begin(), id3.end(), run.output.begin()));
    // The frames are scanned from just after the tag, which must be followed directly by the info
    // frame and the audio.
    FrameScan scan = ScanFrames(run.output.data() + id3.size(), run.output.size() - id3.size());
    EXPECT_TRUE(scan.wellFormed);
    EXPECT_TRUE(scan.infoFrame);
    EXPECT_EQ(scan.audioFrames, run.allFrames);
    // The whole file is decoded, tag included, and still yields every source frame.
    EXPECT_EQ(Decode(run.output.data(), run.output.size()).Frames(), 20000u);
}

TEST_F(GogoEncode, RiffOutputsCarryTheStreamAndTheTags) {
    const uint32_t frames = 30000;
    WriteFile(Path("in.wav"), BuildWav({}, Sine(frames, 2, 44100)));
    auto tag1 = Chunk("LIST", {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 3, 0, 0, 0, 'a', 'b', 0, 0});
    auto tag2 = Chunk("DISP", {1, 0, 0, 0, 'x'});
    for (int format : {1, 2}) {
        SCOPED_TRACE(format);
        EncodeRun run = RunEncode(Path("in.wav"), Path("out.rmp"), [&] {
            MPGE_setConfigure(MC_OUTSTREAM, format, 0);
            // Each tag is given in its own call. The check below expects them in the output in
            // this order, after the data chunk.
            for (const auto* t : {&tag1, &tag2}) {
                MPGE_setConfigure(MC_RIFFTAG, static_cast<intptr_t>(t->size()),
                                  reinterpret_cast<intptr_t>(t->data()));
            }
        });
        ASSERT_EQ(run.last, GOGO_END);
        std::string form;
        auto chunks = RiffChunks(run.output, &form);
        ASSERT_FALSE(chunks.empty());
        std::vector<std::string> ids;
        for (const auto& c : chunks) ids.push_back(c.id);
        const RiffChunk* data = nullptr;
        for (const auto& c : chunks) {
            if (c.id == "data") data = &c;
        }
        ASSERT_NE(data, nullptr);
        if (format == 1) {
            EXPECT_EQ(form, "WAVE");
            // A WAVE form with fmt, then fact, then the MP3 stream in data, followed by the two
            // tags.
            EXPECT_EQ(ids, (std::vector<std::string>{"fmt ", "fact", "data", "LIST", "DISP"}));
            const uint8_t* fmt = run.output.data() + chunks[0].offset;
            // Chunk offsets point past the 8-byte chunk header. So fmt[0..1] is the format tag
            // 0x55, fmt[2] the low byte of the channel count, and fmt[4..6] the low three bytes of
            // the sample rate.
            EXPECT_EQ(fmt[0] | fmt[1] << 8, 0x55);
            EXPECT_EQ(fmt[2], 2);
            EXPECT_EQ(fmt[4] | fmt[5] << 8 | fmt[6] << 16, 44100);
            const uint8_t* fact = run.output.data() + chunks[1].offset;
            // fact holds the sample frame count, which must equal the 30000 source frames.
            EXPECT_EQ(static_cast<uint32_t>(fact[0] | fact[1] << 8 | fact[2] << 16), frames);
        } else {
            EXPECT_EQ(form, "RMP3");
            EXPECT_EQ(ids, (std::vector<std::string>{"data", "LIST", "DISP"}));
        }
        // The tags are there byte for byte, in the order given.
        EXPECT_TRUE(
            std::equal(tag1.begin(), tag1.end(),
                       run.output.begin() + static_cast<long>(chunks[ids.size() - 2].offset) - 8));
        FrameScan scan = ScanFrames(run.output.data() + data->offset, data->size);
        EXPECT_TRUE(scan.wellFormed);
        EXPECT_TRUE(scan.infoFrame);
        EXPECT_EQ(scan.audioFrames, run.allFrames);
        // Only the data chunk's payload is decoded, so the RIFF wrapper must add nothing to the
        // stream.
        EXPECT_EQ(Decode(run.output.data() + data->offset, data->size).Frames(), frames);
    }
}

// Memory input: the callback serves a PCM block, zero-pads the last short read and then
// reports the end with a zero-filled buffer, as the component's ring does.
std::vector<uint8_t> g_pcm;
// Read position in g_pcm, which ServePcm moves forward by the bytes it copies.
size_t g_pcmPos = 0;
// Counts callback calls, so that the third call can try to re-enter the library.
int g_calls = 0;
// Starts at -1 and holds closeCoder's status from inside the callback once the third call has run.
MPGE_STATUS g_reentry = -1;
// Copies up to size bytes and zero-fills the rest of the buffer. It returns 0 while any bytes were
// served and 1 once g_pcm is used up, with an all-zero buffer.
int32_t ServePcm(void* buffer, int32_t size) {
    // A callback that calls back into the library is turned away instead of deadlocking
    // or closing the encode under its own feet.
    if (++g_calls == 3) g_reentry = MPGE_closeCoder();
    auto* out = static_cast<uint8_t*>(buffer);
    // n is 0 once g_pcmPos has reached the end of g_pcm.
    size_t n = std::min(static_cast<size_t>(size), g_pcm.size() - g_pcmPos);
    std::memcpy(out, g_pcm.data() + g_pcmPos, n);
    std::memset(out + n, 0, static_cast<size_t>(size) - n);
    g_pcmPos += n;
    return n > 0 ? 0 : 1;
}

TEST_F(GogoEncode, MemoryInputThroughTheCallback) {
    const uint32_t frames = 44100 + 500;
    auto src = Sine(frames, 2, 44100, 440.0);
    auto wav = BuildWav({}, src);
    // -1 leaves the total length unknown. The other value is the exact byte count, 4 bytes per
    // 16-bit stereo frame.
    for (int32_t total : {-1, static_cast<int32_t>(frames * 4)}) {
        SCOPED_TRACE(total);
        // Offset 44 is taken as the end of the default WAV header, so only sample bytes are
        // served.
        g_pcm.assign(wav.begin() + 44, wav.end());
        g_pcmPos = 0;
        g_calls = 0;
        g_reentry = -1;
        MPGE_MEMORY_INPUT rec{ServePcm, total, 16, 44100, 2};
        EncodeRun run = RunEncode("", Path("out.mp3"), [&] {
            MPGE_setConfigure(MC_INPUTFILE, MC_INPDEV_MEMORY, reinterpret_cast<intptr_t>(&rec));
            MPGE_setConfigure(MC_OUTPUTFILE, 0,
                              reinterpret_cast<intptr_t>(Path("out.mp3").c_str()));
            MPGE_setConfigure(MC_BITRATE, 128, 0);
        });
        ASSERT_EQ(run.detect, GOGO_OK);
        ASSERT_EQ(run.last, GOGO_END);
        EXPECT_EQ(g_reentry, GOGO_ERR_BUSY);
        FrameScan scan = ScanFrames(run.output.data(), run.output.size());
        ASSERT_TRUE(scan.wellFormed);
        Decoded d = Decode(run.output.data(), run.output.size());
        EXPECT_GT(Correlation(src, 2, d, 0, 0), 0.97);
        if (total < 0) {
            // With no total given, the frame count cannot be known in advance and is reported as
            // -1.
            EXPECT_EQ(run.allFrames, -1);
            // The zero padding of the last read becomes part of the stream.
            EXPECT_EQ(d.Frames(), (frames + 1151) / 1152 * 1152);
        } else {
            EXPECT_EQ(scan.audioFrames, run.allFrames);
            // With the total known, each call produces one frame, as with file input.
            EXPECT_EQ(run.calls, run.allFrames);
            EXPECT_EQ(d.Frames(), frames);
        }
    }
}

}  // namespace
}  // namespace gogotest
