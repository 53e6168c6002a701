#include "platform/CommandLine.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using Args = std::vector<std::string>;

struct SplitCase {
    const char* line;
    Args args;
};

// Command lines as the shell and Explorer write them (in the UTF-8 form the program reads
// them in), split as the run-time library does.
const SplitCase kCases[] = {
    {"Tovanek.exe", {"Tovanek.exe"}},
    {"\"C:\\Program Files\\Tovanek\\Tovanek.exe\" a.wav",
     {"C:\\Program Files\\Tovanek\\Tovanek.exe", "a.wav"}},
    {"t.exe  \"C:\\My Music\\a b.wav\"\tC:\\x.mp3 ",
     {"t.exe", "C:\\My Music\\a b.wav", "C:\\x.mp3"}},
    {"t.exe C:\\dir\\ \"quoted\\\\\" \"a\\\"b\"", {"t.exe", "C:\\dir\\", "quoted\\", "a\"b"}},
    {"t.exe a\\\\\\\"b c\"d e\"f", {"t.exe", "a\\\"b", "cd ef"}},
    // Two quotes inside quotes: one literal quote, and the quoting ends (so the next quote
    // opens it again).
    {"t.exe \"\" \"x\"\"y\" z", {"t.exe", "", "x\"y z"}},
    {"t.exe \"x\"\"y z", {"t.exe", "x\"y", "z"}},
    {"\"C:\\a\\t.exe\"next arg", {"C:\\a\\t.exe", "next", "arg"}},
    // Names of any script, characters beyond the BMP among them, arrive whole.
    {"t.exe \"C:\\能力\\表\" \"C:\\한국어.wav\" C:\\😀.mp3",
     {"t.exe", "C:\\能力\\表", "C:\\한국어.wav", "C:\\😀.mp3"}},
    {"\"C:\\ソ\\t.exe\" x", {"C:\\ソ\\t.exe", "x"}},
};

TEST(CommandLine, SplitsAsTheRunTimeLibrary) {
    for (const SplitCase& c : kCases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(SplitCommandLine(c.line), c.args);
    }
}

TEST(CommandLine, TheProgramsOwnArguments) {
    char program[] = "tovanek";
    char first[] = "a.wav";
    char* argv[] = {program, first, nullptr};
    const Args args = ProgramArguments(2, argv);
#if defined(_WIN32)
    // The command line itself, whatever argv holds: the program as started comes first.
    ASSERT_FALSE(args.empty());
    EXPECT_NE(args[0].find("platform_tests"), std::string::npos) << args[0];
#else
    EXPECT_EQ(args, (Args{"tovanek", "a.wav"}));
#endif
}

}  // namespace
}  // namespace platform
