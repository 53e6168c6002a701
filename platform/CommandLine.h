#pragma once
// The program's arguments. On Windows they are the command line itself
// (GetCommandLineA) split as the C run-time library splits it; elsewhere argv as given.
// Any thread.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Splits a command line as the C run-time library does for argv:
// - the first argument (the program) ends at the first blank, or, when it starts with a
//   quote, at the next quote; backslashes there are plain characters;
// - then blanks (space, tab) separate arguments outside quotes; a quote toggles quoting
//   and is dropped; 2n backslashes before a quote give n backslashes and the quote acts,
//   2n+1 give n backslashes and a literal quote; other backslashes are plain; inside
//   quotes, two quotes give one literal quote and end the quoting;
// - a lead byte of a double-byte character takes the next byte with it unread, so a
//   trail byte 0x5C is never a backslash and never escapes a quote.
std::vector<std::string> SplitCommandLine(std::string_view line, bool (*isLeadByte)(unsigned char));

// The running program's arguments, the program itself first.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace platform
