// The arguments from the command line itself, read as UTF-16 so that no name outside the
// ANSI code page turns into "?", and split in its UTF-8 form.
#include "platform/CommandLine.h"
#include "platform/win32/WideText.h"
// (after our headers)
#include "platform/win32/SystemHeaders.h"

namespace platform {

std::vector<std::string> ProgramArguments(int, char**) {
    return SplitCommandLine(Utf8(::GetCommandLineW()));
}

}  // namespace platform
