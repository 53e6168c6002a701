// The classic entry points of both libraries, as a caller of the classic interface uses
// them: GOGO.DLL's nine and VBMP3.DLL's six operations take their paths in the system's
// code page on Windows (the ANSI code page, 932 under the tests' Wine), while the
// program's own calls go through the instances in UTF-8. A WAV in a Japanese folder is
// encoded and its MP3 decoded through the classic calls alone.
#include "binding/Gogodefs.h"
#include "platform/Files.h"
#include "tests/e2e/BatchFixture.h"

namespace batch_tests {
namespace {

using ClassicInterfaceTest = BatchTest;

TEST_F(ClassicInterfaceTest, PathsInTheSystemsCodePage) {
    ASSERT_TRUE(fs::create_directory(FsPath(P("能力"))));
    const std::string wav = P("能力/ソ.wav"), mp3 = P("能力/ソ.mp3"), out = P("能力/表.wav");
    WriteWav(wav, 44100);
    // What a classic caller hands over: the code page's bytes (on Linux the path itself).
    const auto ansiWav = platform::CodePagePath(wav, true);
    const auto ansiMp3 = platform::CodePagePath(mp3, false);
    const auto ansiOut = platform::CodePagePath(out, false);
    ASSERT_TRUE(ansiWav && ansiMp3 && ansiOut);

    // GOGO.DLL, bound by the main window's component.
    ASSERT_EQ(binding::MPGE_initializeWork(), GOGO_OK);
    ASSERT_EQ(binding::MPGE_setConfigure(MC_INPUTFILE, MC_INPDEV_FILE,
                                         reinterpret_cast<intptr_t>(ansiWav->c_str())),
              GOGO_OK);
    ASSERT_EQ(binding::MPGE_setConfigure(MC_OUTPUTFILE, MC_OUTPUT_REPLACE,
                                         reinterpret_cast<intptr_t>(ansiMp3->c_str())),
              GOGO_OK);
    ASSERT_EQ(binding::MPGE_detectConfigure(), GOGO_OK);
    MPGE_STATUS status = GOGO_OK;
    while ((status = binding::MPGE_processFrame()) == GOGO_OK) {
    }
    EXPECT_EQ(status, GOGO_END);
    binding::MPGE_closeCoder();
    binding::MPGE_endCoder();
    ASSERT_GT(ReadText(mp3).size(), 1000u) << "no MP3 under the name given";

    // VBMP3.DLL's classic operations.
    Mp3StreamInfo info{};
    ASSERT_NE(::DecoderOpenInput(ansiMp3->c_str(), &info), 0);
    ASSERT_NE(::DecoderBeginWavOutput(ansiOut->c_str()), 0);
    std::int32_t position = 0;
    while (::DecoderPoll(&position) != 0) {
    }
    EXPECT_EQ(::DecoderLastResult(), VBMP3_RESULT_COMPLETE);
    ::DecoderCloseInput();
    EXPECT_EQ(ReadText(out).substr(0, 4), "RIFF") << "no WAV under the name given";
}

}  // namespace
}  // namespace batch_tests
