// The arguments from the command line itself, in the ANSI code page, split with the
// system's own lead-byte table.
#include "platform/CommandLine.h"
#include "platform/win32/SystemHeaders.h"

namespace platform {
namespace {

bool SystemLeadByte(unsigned char b) {
    return ::IsDBCSLeadByte(b) != FALSE;
}

}  // namespace

std::vector<std::string> ProgramArguments(int, char**) {
    return SplitCommandLine(::GetCommandLineA(), &SystemLeadByte);
}

}  // namespace platform
