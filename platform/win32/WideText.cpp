// Conversions between the program's UTF-8 and the system's UTF-16 (and, for the old "A"
// interfaces of foreign libraries, the ANSI code page).
#include "platform/win32/WideText.h"

#include <algorithm>

// (after our headers)
#include "platform/win32/SystemHeaders.h"

namespace platform {

std::wstring Utf16(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), n);
    return out;
}

std::string Utf8(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    const int size = static_cast<int>(utf16.size());
    const int n =
        ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, out.data(), n, nullptr, nullptr);
    return out;
}

std::string Utf8(const wchar_t* utf16) {
    return utf16 ? Utf8(std::wstring_view(utf16)) : std::string();
}

bool ToCodePage(std::string_view utf8, std::string& out) {
    out.clear();
    const std::wstring wide = Utf16(utf8);
    if (wide.empty()) return utf8.empty();
    const int size = static_cast<int>(wide.size());
    // No best-fit mapping ("é" must not quietly become "e"), and a character without a
    // form in the code page makes the conversion fail.
    BOOL lossy = FALSE;
    const int n = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0,
                                        nullptr, &lossy);
    if (n <= 0 || lossy) return false;
    out.assign(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, out.data(), n, nullptr,
                          &lossy);
    if (lossy) return false;
    // The way back must give the same characters (a code page may still map two ways).
    const int back = ::MultiByteToWideChar(CP_ACP, 0, out.data(), n, nullptr, 0);
    std::wstring again(static_cast<std::size_t>(std::max(back, 0)), L'\0');
    if (back > 0) ::MultiByteToWideChar(CP_ACP, 0, out.data(), n, again.data(), back);
    if (again != wide) {
        out.clear();
        return false;
    }
    return true;
}

}  // namespace platform
