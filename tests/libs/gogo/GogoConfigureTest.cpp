// The set-up: what MPGE_detectConfigure refuses (each with its own status), the settings'
// checks, the order of calls and the version and unit queries.
#include <gtest/gtest.h>
#include <lame/lame.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "GogoTestSupport.h"
#include "Mp3Probe.h"
#include "WavBuilder.h"

namespace gogotest {
namespace {

// Path builds names inside the scratch folder, and Entries lists what the folder holds, which the
// tests use to check that nothing is left behind.
class GogoConfigure : public ScratchDir {};

// A valid WAV of 2000 stereo sine frames at 44100 Hz built from a default WavSpec. The optional
// tweak edits the spec first, so each refusal case below differs from a good file only in the
// fields it changes.
std::vector<uint8_t> SmallWav(const std::function<void(WavSpec&)>& tweak = {}) {
    WavSpec desc;
    if (tweak) tweak(desc);
    return BuildWav(desc, Sine(2000, 2, 44100));
}

// Writes v little-endian at byte offset at: v = 0x01020304 becomes bytes 04 03 02 01. at + 3 must
// lie inside b. It patches the RIFF and chunk size fields after bytes have been cut or appended.
void SetLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

TEST_F(GogoConfigure, RefusesBrokenAndUnsupportedInputsWithTheirOwnStatus) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        MPGE_STATUS expected;
    };
    // Builds the small WAV with the given bytes inserted as an extra chunk ahead of the data
    // chunk.
    auto withChunkBeforeData = [](std::vector<uint8_t> chunk) {
        return SmallWav([&](WavSpec& s) { s.chunksBeforeData = chunk; });
    };
    // The size field reads 0xFFFFFFF8 little-endian, close enough to the 32-bit maximum that
    // adding it to a position wraps around.
    std::vector<uint8_t> wrapping = {'j', 'u', 'n', 'k', 0xF8, 0xFF, 0xFF, 0xFF};
    std::vector<uint8_t> pastEnd = {'j', 'u', 'n', 'k', 0x00, 0x10, 0x00, 0x00};
    std::vector<uint8_t> truncated = SmallWav();
    truncated.resize(40);  // inside the fmt chunk
    std::vector<uint8_t> noData = SmallWav();
    noData.resize(12 + 24);  // RIFF header and fmt only
    // The RIFF size at offset 4 counts every byte after its own 8. It is rewritten to match the
    // shortened file, so the refusal comes from the missing data chunk and not from a header that
    // claims more bytes than the file holds.
    SetLe32(noData, 4, static_cast<uint32_t>(noData.size() - 8));
    std::vector<uint8_t> rifx = SmallWav();
    // The fourth byte of the RIFF id is replaced, so the file begins with RIFX instead.
    rifx[3] = 'X';
    std::vector<uint8_t> avi = SmallWav();
    // Offset 8 holds the form type, so the file becomes a RIFF whose form is AVI rather than WAVE.
    std::memcpy(avi.data() + 8, "AVI ", 4);
    std::vector<uint8_t> badGuid = SmallWav([](WavSpec& s) { s.formatTag = 0xFFFE; });
    badGuid[12 + 8 + 24 + 5] ^= 0x40;  // a byte of the subformat GUID's tail
    // No whole sample: an empty data chunk (followed by a LIST chunk, or at the end), or
    // fewer bytes than one block of 16-bit stereo.
    std::vector<uint8_t> silent = BuildWav({}, {});
    const auto list = Chunk("LIST", {'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 2, 0, 0, 0, 'x', 0});
    silent.insert(silent.end(), list.begin(), list.end());
    // The RIFF size is recomputed after the LIST chunk is appended, so only the empty data chunk
    // is at fault.
    SetLe32(silent, 4, static_cast<uint32_t>(silent.size() - 8));
    std::vector<uint8_t> halfBlock = BuildWav({}, {});
    halfBlock.insert(halfBlock.end(), {0x10, 0x20});
    // After the two appended bytes, the data chunk's size field is the four bytes ending 2 bytes
    // before the end (size - 6). Setting it to 2 leaves less than one 4-byte block of 16-bit
    // stereo.
    SetLe32(halfBlock, halfBlock.size() - 6, 2);
    SetLe32(halfBlock, 4, static_cast<uint32_t>(halfBlock.size() - 8));

    // Each case pairs one defect with its own status, so a file refused by the wrong check fails
    // the test.
    std::vector<Case> cases = {
        {"compressed (ADPCM)", SmallWav([](WavSpec& s) { s.formatTag = 2; }), GOGO_ERR_FORMAT_TAG},
        {"MPEG payload", SmallWav([](WavSpec& s) { s.formatTag = 0x55; }), GOGO_ERR_FORMAT_TAG},
        {"unknown subformat", badGuid, GOGO_ERR_FORMAT_TAG},
        {"0 channels", SmallWav([](WavSpec& s) {
             // Block align is set explicitly to 4, so only the channel count is out of range.
             s.channels = 0;
             s.blockAlign = 4;
         }),
         GOGO_ERR_CHANNELS},
        {"3 channels", SmallWav([](WavSpec& s) { s.channels = 3; }), GOGO_ERR_CHANNELS},
        {"fmt of 14 bytes", SmallWav([](WavSpec& s) { s.fmtSize = 14; }), GOGO_ERR_FMT_TOO_SHORT},
        {"extensible fmt of 18 bytes", SmallWav([](WavSpec& s) {
             s.formatTag = 0xFFFE;
             s.fmtSize = 18;
         }),
         GOGO_ERR_FMT_TOO_SHORT},
        {"block align 0", SmallWav([](WavSpec& s) { s.blockAlign = 0; }), GOGO_ERR_BLOCK_ALIGN},
        {"block align 3", SmallWav([](WavSpec& s) { s.blockAlign = 3; }), GOGO_ERR_BLOCK_ALIGN},
        {"12-bit samples", SmallWav([](WavSpec& s) {
             // Block align is set to 4 here as well, so the bit depth is the only field that is
             // wrong.
             s.bits = 12;
             s.blockAlign = 4;
         }),
         GOGO_ERR_BITS},
        {"64-bit float", SmallWav([](WavSpec& s) {
             s.formatTag = 3;
             s.bits = 64;
         }),
         GOGO_ERR_BITS},
        {"sample rate 0", SmallWav([](WavSpec& s) { s.sampleRate = 0; }), GOGO_ERR_SAMPLE_RATE},
        {"second fmt", SmallWav([](WavSpec& s) { s.secondFmt = true; }), GOGO_ERR_SECOND_FMT},
        {"data before fmt", SmallWav([](WavSpec& s) { s.dataBeforeFmt = true; }), GOGO_ERR_NO_FMT},
        {"chunk size that wraps", withChunkBeforeData(wrapping), GOGO_ERR_CHUNK_SIZE},
        {"chunk past the end", withChunkBeforeData(pastEnd), GOGO_ERR_TRUNCATED},
        {"truncated header", truncated, GOGO_ERR_TRUNCATED},
        {"RIFF header only", std::vector<uint8_t>(truncated.begin(), truncated.begin() + 12),
         GOGO_ERR_TRUNCATED},
        {"no data chunk", noData, GOGO_ERR_NO_DATA},
        {"empty data chunk, then a LIST chunk", silent, GOGO_ERR_NO_AUDIO},
        {"empty data chunk at the end", BuildWav({}, {}), GOGO_ERR_NO_AUDIO},
        {"half a block of data", halfBlock, GOGO_ERR_NO_AUDIO},
        {"RIFX", rifx, GOGO_ERR_NOT_RIFF},
        {"RIFF AVI", avi, GOGO_ERR_NOT_RIFF},
        {"text file", {'h', 'e', 'l', 'l', 'o', '\n'}, GOGO_ERR_NOT_RIFF},
        {"zero-length file", {}, GOGO_ERR_INPUT_EMPTY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Path("in.wav"), c.bytes);
        // The destination is not created by a refused set-up, so the folder must still hold only
        // the input.
        EXPECT_EQ(DetectOnly(Path("in.wav"), Path("out.mp3")), c.expected);
        // A refused set-up leaves nothing in the folder.
        EXPECT_EQ(Entries(), std::vector<std::string>{"in.wav"});
    }
}

TEST_F(GogoConfigure, RefusesMissingInputsAndUnusableDestinations) {
    WriteFile(Path("in.wav"), SmallWav());
    // One directory has an input's name and one stands where the output file would go, so both
    // sides see a directory instead of a file.
    ASSERT_EQ(mkdir(Path("x.wav").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Path("out.mp3").c_str(), 0755), 0);
    EXPECT_EQ(DetectOnly(Path("missing.wav"), Path("o.mp3")), GOGO_ERR_INPUT_OPEN);
    EXPECT_EQ(DetectOnly(Path("x.wav"), Path("o.mp3")), GOGO_ERR_INPUT_NOT_FILE);
    // /dev/zero opens but is a character device, so it is refused as not a file too.
    EXPECT_EQ(DetectOnly("/dev/zero", Path("o.mp3")), GOGO_ERR_INPUT_NOT_FILE);
    EXPECT_EQ(DetectOnly(Path("in.wav"), Path("no/such/folder/o.mp3")), GOGO_ERR_OUTPUT_DIR);
    // in.wav is a regular file, so a path beneath it has no usable parent directory.
    EXPECT_EQ(DetectOnly(Path("in.wav"), Path("in.wav/o.mp3")), GOGO_ERR_OUTPUT_DIR);
    // New files cannot be created in /proc, so it is reported as an unusable output folder.
    EXPECT_EQ(DetectOnly(Path("in.wav"), "/proc/gogo_o.mp3"), GOGO_ERR_OUTPUT_DIR);
    EXPECT_EQ(DetectOnly(Path("in.wav"), Path("out.mp3")), GOGO_ERR_OUTPUT_IS_DIR);
    if (geteuid() != 0) {  // permissions do not stop root
        // Mode 0555 gives no write permission, so the output cannot be created in this folder.
        ASSERT_EQ(mkdir(Path("ro").c_str(), 0555), 0);
        EXPECT_EQ(DetectOnly(Path("in.wav"), Path("ro/o.mp3")), GOGO_ERR_OUTPUT_DIR);
    }
    // With neither name set, the input is reported. The second call sets only the input, so the
    // status then moves on to the missing output.
    EXPECT_EQ(RunEncode("", "", [] {}).detect, GOGO_ERR_NO_INPUT);
    EXPECT_EQ(RunEncode("", "",
                        [&] {
                            // String settings travel as a char pointer cast to intptr_t in the
                            // last argument.
                            MPGE_setConfigure(MC_INPUTFILE, 0,
                                              reinterpret_cast<intptr_t>(Path("in.wav").c_str()));
                        })
                  .detect,
              GOGO_ERR_NO_OUTPUT);
}

TEST_F(GogoConfigure, BitRatesMustBelongToTheStreamsMpegVersion) {
    struct Case {
        uint32_t rate;
        int kbps;
        MPGE_STATUS expected;
    };
    // A rate is accepted if the stream's version has it, or if it lies above that version's top
    // rate and some version has it. For example, 144 at 44100 Hz is an MPEG-2 rate below MPEG-1's
    // 320, so it is refused, while 192 at 22050 Hz is above the 160 that version tops out at and
    // is accepted.
    const Case cases[] = {
        {44100, 100, GOGO_ERR_BITRATE},
        {44100, 8, GOGO_ERR_BITRATE},
        {44100, 0, GOGO_ERR_BITRATE},
        {44100, -1, GOGO_ERR_BITRATE},
        {44100, 144, GOGO_ERR_BITRATE},
        {48000, 320, GOGO_OK},
        {32000, 32, GOGO_OK},
        {22050, 144, GOGO_OK},
        {24000, 8, GOGO_OK},
        {8000, 64, GOGO_OK},
        // Above the version's highest rate: encoded at that rate (see GogoEncode).
        {22050, 192, GOGO_OK},
        {11025, 80, GOGO_OK},
        {8000, 320, GOGO_OK},
        {16000, 320, GOGO_OK},
        // No version has these, at any sample rate.
        {8000, 100, GOGO_ERR_BITRATE},
        {22050, 100, GOGO_ERR_BITRATE},
        {8000, 1000, GOGO_ERR_BITRATE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz " + std::to_string(c.kbps) + " kbit/s");
        WavSpec desc;
        desc.sampleRate = c.rate;
        // The input is rebuilt for each case because its sample rate decides the MPEG version the
        // bit rate is checked against.
        WriteFile(Path("in.wav"), BuildWav(desc, Sine(2000, 2, c.rate)));
        EXPECT_EQ(DetectOnly(Path("in.wav"), Path("o.mp3"),
                             [&] { MPGE_setConfigure(MC_BITRATE, c.kbps, 0); }),
                  c.expected);
    }
    WriteFile(Path("in.wav"), SmallWav());
    // Turns VBR on and passes the lower and upper bounds as the two values of MC_VBRBITRATE.
    auto vbr = [&](int lo, int hi) {
        return DetectOnly(Path("in.wav"), Path("o.mp3"), [&] {
            MPGE_setConfigure(MC_VBR, 4, 0);
            MPGE_setConfigure(MC_VBRBITRATE, lo, hi);
        });
    };
    EXPECT_EQ(vbr(32, 320), GOGO_OK);
    // 500 lies above every MP3 rate, and 256 then 128 gives the bounds in the wrong order; both
    // are refused as a bad range.
    EXPECT_EQ(vbr(32, 500), GOGO_ERR_VBR_RANGE);
    EXPECT_EQ(vbr(256, 128), GOGO_ERR_VBR_RANGE);
    // VBR does not use the CBR rate, so an odd one does not matter there.
    EXPECT_EQ(DetectOnly(Path("in.wav"), Path("o.mp3"),
                         [] {
                             MPGE_setConfigure(MC_BITRATE, 100, 0);
                             MPGE_setConfigure(MC_VBR, 4, 0);
                         }),
              GOGO_OK);
}

TEST_F(GogoConfigure, RefusedValuesAreReportedAgainByDetect) {
    WriteFile(Path("in.wav"), SmallWav());
    struct Case {
        int32_t code;
        intptr_t v1, v2;
        MPGE_STATUS expected;
    };
    static const uint8_t notChunks[] = {'a', 'b', 'c'};
    const Case cases[] = {
        {MC_ENCODEMODE, 5, 0, GOGO_ERR_BAD_VALUE},
        {MC_EMPHASIS, 2, 0, GOGO_ERR_BAD_VALUE},
        {MC_VBR, 10, 0, GOGO_ERR_BAD_VALUE},
        {MC_OUTSTREAM, 3, 0, GOGO_ERR_BAD_VALUE},
        {MC_USEPSY, 2, 0, GOGO_ERR_BAD_VALUE},
        {MC_ENHANCEDFILTER, 70, 55, GOGO_ERR_BAD_VALUE},
        {MC_MSTHRESHOLD, 101, 0, GOGO_ERR_BAD_VALUE},
        {MC_ADDTAG, 0, reinterpret_cast<intptr_t>(notChunks), GOGO_ERR_BAD_VALUE},
        {MC_RIFFTAG, 3, 0, GOGO_ERR_BAD_VALUE},
        {MC_INPUTFILE, 1, 0, GOGO_ERR_BAD_VALUE},
        {MC_INPUTFILE, MC_INPDEV_MEMORY, 0, GOGO_ERR_BAD_VALUE},
        {99, 0, 0, GOGO_ERR_UNKNOWN_CODE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // set records what MPGE_setConfigure returned at once, so each refusal is checked twice:
        // when the value is given and again when detect runs.
        MPGE_STATUS set = -1;
        EXPECT_EQ(DetectOnly(Path("in.wav"), Path("o.mp3"),
                             [&] { set = MPGE_setConfigure(c.code, c.v1, c.v2); }),
                  c.expected);
        EXPECT_EQ(set, c.expected);
    }
    // A RIFF tag that is not a chunk sequence only matters for RIFF output.
    auto badTag = [&](int format) {
        return DetectOnly(Path("in.wav"), Path("o.mp3"), [&] {
            MPGE_setConfigure(MC_OUTSTREAM, format, 0);
            MPGE_setConfigure(MC_RIFFTAG, 3, reinterpret_cast<intptr_t>(notChunks));
        });
    };
    // The same malformed tag is refused with RIFF output format 2 and passes with format 0.
    EXPECT_EQ(badTag(2), GOGO_ERR_TAG);
    EXPECT_EQ(badTag(0), GOGO_OK);
    // The memory record is checked as it is handed over.
    MPGE_MEMORY_INPUT rec{nullptr, -1, 16, 44100, 2};
    EXPECT_EQ(RunEncode("", Path("o.mp3"),
                        [&] {
                            MPGE_setConfigure(MC_INPUTFILE, MC_INPDEV_MEMORY,
                                              reinterpret_cast<intptr_t>(&rec));
                        })
                  .detect,
              GOGO_ERR_BAD_VALUE);
}

TEST_F(GogoConfigure, OddButValidHeadersAreRead) {
    // An odd-sized unknown chunk with its pad byte, a LIST chunk, and data sizes of 0 and
    // past the end of the file: all read to the real end of the samples.
    const uint32_t frames = 5000;
    auto src = Sine(frames, 2, 44100);
    struct Case {
        const char* name;
        int64_t dataSize;
    };
    // -1 lets BuildWav write the true data size. The other three sizes are wrong, and each one
    // must still be read as running to the end of the samples.
    for (Case c : {Case{"exact", -1}, Case{"zero", 0}, Case{"past end", 1 << 30},
                   Case{"all ones", 0xFFFFFFFF}}) {
        SCOPED_TRACE(c.name);
        WavSpec desc;
        desc.dataSize = c.dataSize;
        // A 3-byte chunk has an odd size, so a pad byte follows it. Stepping over only 3 bytes
        // would land one byte short of the LIST chunk.
        desc.chunksBeforeData = Chunk("odd ", {1, 2, 3});
        auto list = Chunk("LIST", {'I', 'N', 'F', 'O'});
        desc.chunksBeforeData.insert(desc.chunksBeforeData.end(), list.begin(), list.end());
        WriteFile(Path("in.wav"), BuildWav(desc, src));
        EncodeRun run = RunEncode(Path("in.wav"), Path("o.mp3"));
        ASSERT_EQ(run.last, GOGO_END);
        // The decoded length matches the source only if no header byte was read as a sample and no
        // sample was dropped.
        EXPECT_EQ(Decode(run.output.data(), run.output.size()).Frames(), frames);
    }
}

TEST_F(GogoConfigure, DataChunkSizeZeroIsEmptyWhenAChunkFollows) {
    const uint32_t frames = 5000;
    auto src = Sine(frames, 2, 44100);
    const auto list =
        Chunk("LIST", {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 4, 0, 0, 0, 'a', 'b', 'c', 0});
    auto withSize = [](int64_t size, const std::vector<float>& samples) {
        WavSpec desc;
        desc.dataSize = size;
        return BuildWav(desc, samples);
    };
    auto append = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t expected;
    };
    const Case cases[] = {
        {"size 0, then a LIST chunk", append(withSize(0, {}), list), 0},
        {"size 0, samples to the end", withSize(0, src), frames},
        {"real size, then a LIST chunk", append(withSize(-1, src), list), frames},
        {"real size, then bytes that are no chunk", append(withSize(-1, src), {1, 2, 3}), frames},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Path("in.wav"), c.bytes);
        if (c.expected == 0) {
            // Nothing to encode: refused, and no MP3 stands for it.
            EXPECT_EQ(DetectOnly(Path("in.wav"), Path("o.mp3")), GOGO_ERR_NO_AUDIO);
            EXPECT_EQ(Entries(), std::vector<std::string>{"in.wav"});
            continue;
        }
        EncodeRun run = RunEncode(Path("in.wav"), Path("o.mp3"));
        ASSERT_EQ(run.last, GOGO_END);
        // AllFrames is the ceiling of (samples + 1152) / 1152. For 5000 samples, (5000 + 1152 +
        // 1151) / 1152 = 7303 / 1152 = 6 frames.
        EXPECT_EQ(run.allFrames, static_cast<int32_t>((c.expected + 1152 + 1151) / 1152));
        Decoded d = Decode(run.output.data(), run.output.size());
        EXPECT_EQ(d.Frames(), c.expected);
    }
}

// A WAV past 4 GiB keeps only the low 32 bits of its data size. Sparse files stand in for
// the real ones: the set-up reads the header only, and the frame count shows how much of
// the file the encode would read.
TEST_F(GogoConfigure, DataSizeThatWrappedPast4GiBIsReadToTheEnd) {
    constexpr uint64_t k4GiB = 0x100000000ull;
    struct Case {
        const char* name;
        uint64_t dataBytes;      // real bytes of samples
        uint64_t after;          // bytes after them
        bool listAfter;          // those bytes are a LIST chunk
        uint64_t expectedBytes;  // what the encode reads
    };
    const Case cases[] = {
        {"ends at the end of the file", k4GiB + 9216, 0, false, k4GiB + 9216},
        {"followed by a LIST chunk", k4GiB + 9216, 20, true, k4GiB + 9216},
        {"followed by bytes that are no chunk", 9216, k4GiB + 4, false, 9216},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> head = BuildWav({}, {});
        // The RIFF size keeps only the low 32 bits of its true value, as a writer past 4 GiB
        // leaves it.
        SetLe32(head, 4, static_cast<uint32_t>(head.size() - 8 + c.dataBytes + c.after));
        // The data size is truncated the same way: k4GiB + 9216 bytes reads as just 9216.
        SetLe32(head, head.size() - 4, static_cast<uint32_t>(c.dataBytes));
        const std::string in = Path("big.wav"), out = Path("o.mp3");
        WriteFile(in, head);
        const uint64_t total = head.size() + c.dataBytes + c.after;
        // truncate grows the file to its full length without writing it; the added bytes read back
        // as zeros.
        ASSERT_EQ(::truncate(in.c_str(), static_cast<off_t>(total)), 0);
        if (c.listAfter) {
            const auto list = Chunk("LIST", {'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 0, 0, 0, 0});
            // The LIST chunk must be exactly after bytes (8 of header and 12 of payload), so the
            // file keeps the length computed above.
            ASSERT_EQ(list.size(), c.after);
            std::fstream f(in, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(static_cast<std::streamoff>(head.size() + c.dataBytes));
            f.write(reinterpret_cast<const char*>(list.data()),
                    static_cast<std::streamsize>(list.size()));
            ASSERT_TRUE(f.good());
        }
        int32_t frames = 0;
        ASSERT_EQ(MPGE_initializeWork(), GOGO_OK);
        MPGE_setConfigure(MC_INPUTFILE, 0, reinterpret_cast<intptr_t>(in.c_str()));
        MPGE_setConfigure(MC_OUTPUTFILE, 0, reinterpret_cast<intptr_t>(out.c_str()));
        ASSERT_EQ(MPGE_detectConfigure(), GOGO_OK);
        ASSERT_EQ(MPGE_getConfigure(MC_GETFRAMES, &frames), GOGO_OK);
        MPGE_endCoder();
        // 16-bit stereo takes 4 bytes per sample frame. In the third case, 9216 bytes are 2304
        // frames, and (2304 + 2303) / 1152 gives 3 MP3 frames, so the bytes after the data are not
        // counted.
        const uint64_t samples = c.expectedBytes / 4;
        EXPECT_EQ(frames, static_cast<int32_t>((samples + 1152 + 1151) / 1152));
        // The sparse file is removed after each case, so a later case does not find a longer file
        // in its place.
        std::filesystem::remove(in);
    }
}

TEST_F(GogoConfigure, CallsOutOfOrderAreRefusedAndClosingIsAlwaysSafe) {
    WriteFile(Path("in.wav"), SmallWav());
    // Called before any initializeWork, so the calls that follow run with no work set up, whatever
    // an earlier test left.
    MPGE_endCoder();
    EXPECT_EQ(MPGE_processFrame(), GOGO_ERR_NOT_READY);
    EXPECT_EQ(MPGE_setConfigure(MC_BITRATE, 128, 0), GOGO_ERR_NOT_READY);
    EXPECT_EQ(MPGE_detectConfigure(), GOGO_ERR_NOT_READY);
    EXPECT_EQ(MPGE_closeCoder(), GOGO_OK);
    EXPECT_EQ(MPGE_endCoder(), GOGO_OK);

    ASSERT_EQ(MPGE_initializeWork(), GOGO_OK);
    int32_t frames = 0;
    EXPECT_EQ(MPGE_getConfigure(MC_GETFRAMES, &frames), GOGO_ERR_NOT_READY);
    EXPECT_EQ(MPGE_processFrame(), GOGO_ERR_NOT_READY);
    std::string in = Path("in.wav"), out = Path("o.mp3");
    MPGE_setConfigure(MC_INPUTFILE, 0, reinterpret_cast<intptr_t>(in.c_str()));
    MPGE_setConfigure(MC_OUTPUTFILE, 0, reinterpret_cast<intptr_t>(out.c_str()));
    ASSERT_EQ(MPGE_detectConfigure(), GOGO_OK);
    // Once detect succeeds the settings are fixed: a later setting and a second detect are both
    // turned away as busy.
    EXPECT_EQ(MPGE_setConfigure(MC_BITRATE, 64, 0), GOGO_ERR_BUSY);
    EXPECT_EQ(MPGE_detectConfigure(), GOGO_ERR_BUSY);
    // A null destination for the frame count is refused, and code 3 is not a query that
    // getConfigure knows.
    EXPECT_EQ(MPGE_getConfigure(MC_GETFRAMES, nullptr), GOGO_ERR_BAD_VALUE);
    EXPECT_EQ(MPGE_getConfigure(3, &frames), GOGO_ERR_UNKNOWN_CODE);
    // processFrame returns 0 while frames remain and GOGO_END after the last one; the loop below
    // runs until it stops returning 0.
    EXPECT_EQ(MPGE_processFrame(), 0);
    EXPECT_EQ(MPGE_initializeWork(), GOGO_ERR_BUSY);  // frame steps are running
    MPGE_STATUS r;
    while ((r = MPGE_processFrame()) == 0) {
    }
    EXPECT_EQ(r, GOGO_END);
    EXPECT_EQ(MPGE_processFrame(), GOGO_END);  // the end is reported again, nothing more
    EXPECT_EQ(MPGE_closeCoder(), GOGO_OK);
    EXPECT_EQ(MPGE_closeCoder(), GOGO_OK);
    EXPECT_EQ(MPGE_endCoder(), GOGO_OK);
    EXPECT_EQ(MPGE_endCoder(), GOGO_OK);
    EXPECT_EQ(Entries().size(), 2u);  // in.wav and o.mp3, no temporary

    // After a failed set-up.
    ASSERT_EQ(MPGE_initializeWork(), GOGO_OK);
    // No input or output was set, so detect fails. Closing must still succeed, and may be repeated
    // in any order.
    EXPECT_NE(MPGE_detectConfigure(), GOGO_OK);
    EXPECT_EQ(MPGE_closeCoder(), GOGO_OK);
    EXPECT_EQ(MPGE_endCoder(), GOGO_OK);
    EXPECT_EQ(MPGE_closeCoder(), GOGO_OK);
}

TEST(GogoQueries, VersionPassesBothGatesAndNamesLame) {
    uint32_t code = 0;
    char text[512];
    // Filling the buffer with 'x' means that a zero found by memchr was written by getVersion and
    // was not already there.
    std::memset(text, 'x', sizeof text);
    ASSERT_EQ(MPGE_getVersion(&code, text), GOGO_OK);
    EXPECT_GE(code & 0xFF00u, 0x200u);
    EXPECT_GE(code & 0xFFu, 0x30u);  // gate A, and so gate B (0x26)
    // Without a terminator inside the 512 bytes, building a std::string from text would read past
    // the buffer.
    ASSERT_NE(std::memchr(text, 0, sizeof text), nullptr);
    std::string s(text);
    EXPECT_NE(s.find("libgogo"), std::string::npos);
    // The text must contain the version string of the LAME library that is linked in.
    EXPECT_NE(s.find(get_lame_version()), std::string::npos);
    EXPECT_EQ(MPGE_getVersion(nullptr, text), GOGO_ERR_BAD_VALUE);
}

TEST(GogoQueries, UnitStatesFollowTheProcessor) {
    uint32_t units = 0;
    ASSERT_EQ(MPGE_getUnitStates(&units), GOGO_OK);
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line, flags;
    while (std::getline(cpuinfo, line)) {
        // rfind from position 0 only matches at the start, so this picks the first line that
        // begins with "flags".
        if (line.rfind("flags", 0) == 0) {
            // The trailing space lets has() match the last flag on the line with the same
            // space-bounded pattern as every other flag.
            flags = line + " ";
            break;
        }
    }
    if (flags.empty()) GTEST_SKIP() << "no /proc/cpuinfo flags";
    auto has = [&](const char* f) {
        // Spaces on both sides keep "sse" from matching inside "sse2" and "3dnow" from matching
        // inside "3dnowext".
        return flags.find(std::string(" ") + f + " ") != std::string::npos;
    };
    EXPECT_EQ((units & GOGO_UNIT_MMX) != 0, has("mmx"));
    EXPECT_EQ((units & GOGO_UNIT_SSE) != 0, has("sse"));
    EXPECT_EQ((units & GOGO_UNIT_SSE2) != 0, has("sse2"));
    EXPECT_EQ((units & GOGO_UNIT_3DNOW) != 0, has("3dnow"));
    EXPECT_EQ((units & GOGO_UNIT_EXT3DNOW) != 0, has("3dnowext"));
}

}  // namespace
}  // namespace gogotest
