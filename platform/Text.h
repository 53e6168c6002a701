#pragma once
// The program's own texts in the host's charset. The sources hold them in UTF-8; the
// program's strings (paths, arguments, settings, messages) are in the system's charset:
// UTF-8 on Linux, the ANSI code page on Windows (932 on a Japanese system). Every
// message text written in the source passes through SystemText before it meets a path
// or the user. Any thread.

#include <string>
#include <string_view>

namespace platform {

// UTF-8 text converted to the system's charset. Unchanged on Linux; on Windows converted
// to the ANSI code page (a character the code page lacks becomes '?').
std::string SystemText(std::string_view utf8);

}  // namespace platform
