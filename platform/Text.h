#pragma once
// The program's own texts. The program's strings (paths, arguments, settings, messages)
// are UTF-8 on every host: on Windows the platform layer converts them to UTF-16 at the
// system's wide (W) functions, so every name and every Japanese text reaches the system
// whole, whatever the system's ANSI code page. Any thread.

#include <string>
#include <string_view>

namespace platform {

// A text of the sources (UTF-8) as the program's strings hold it: unchanged.
std::string SystemText(std::string_view utf8);

}  // namespace platform
