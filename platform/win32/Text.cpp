// The program's UTF-8 texts in the ANSI code page. The compiler cannot put them there:
// -fexec-charset=CP932 fails on a literal of the C++ library's <chrono> that has no form
// in code page 932, and a build for one code page would be wrong on every other system.
#include "platform/Text.h"

#include <string>

#include "platform/win32/SystemHeaders.h"

namespace platform {

std::string SystemText(std::string_view utf8) {
    if (utf8.empty()) return {};
    bool ascii = true;
    for (char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return std::string(utf8);
    const int size = static_cast<int>(utf8.size());
    const int wide = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    if (wide <= 0) return std::string(utf8);
    std::wstring text(static_cast<std::size_t>(wide), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, text.data(), wide);
    const int bytes =
        ::WideCharToMultiByte(CP_ACP, 0, text.data(), wide, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text.data(), wide, out.data(), bytes, nullptr, nullptr);
    return out;
}

}  // namespace platform
