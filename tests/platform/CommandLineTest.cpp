#include "platform/CommandLine.h"

#include <gtest/gtest.h>

#include "platform/Paths.h"

namespace platform {
namespace {

using Args = std::vector<std::string>;

struct SplitCase {
    const char* line;
    Args args;
};

// Command lines as the shell and Explorer write them, split as the run-time library does.
// 0x95 0x5C is "表" and 0x83 0x5C "ソ" in code page 932.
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
    // The trail byte 0x5C neither escapes the quote after it nor is taken for a backslash.
    {"t.exe \"C:\\\x94\x5C\x97\xCD\\\x95\x5C\" \"C:\\\x83\x5C.wav\"",
     {"t.exe", "C:\\\x94\x5C\x97\xCD\\\x95\x5C", "C:\\\x83\x5C.wav"}},
    {"\"C:\\\x95\x5C\\t.exe\" x", {"C:\\\x95\x5C\\t.exe", "x"}},
};

TEST(CommandLine, SplitsAsTheRunTimeLibraryWithDoubleByteCharacters) {
    for (const SplitCase& c : kCases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(SplitCommandLine(c.line, WindowsSyntax().isLeadByte), c.args);
    }
}

TEST(CommandLine, WithoutALeadByteTableTheTrailByteIsABackslash) {
    // What a splitter that knows no double-byte characters makes of the same line: the
    // quote after "表" is escaped and two arguments run together.
    EXPECT_EQ(SplitCommandLine("t.exe \"C:\\\x95\x5C\" x", PosixSyntax().isLeadByte),
              (Args{"t.exe", "C:\\\x95\" x"}));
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
