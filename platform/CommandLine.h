#pragma once
// The program's arguments, in UTF-8. On Windows they are the command line itself as
// UTF-16 (GetCommandLineW), so that every name arrives whole whatever the system's code
// page, split as the C run-time library splits it; elsewhere argv as given. Any thread.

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
//   quotes, two quotes give one literal quote and end the quoting.
// The line is UTF-8: the bytes of its other characters are never ASCII, so splitting it
// gives what splitting its UTF-16 form gives.
std::vector<std::string> SplitCommandLine(std::string_view line);

// The running program's arguments, the program itself first.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace platform
