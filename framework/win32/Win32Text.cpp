/*
 * Converts text between the model's UTF-8 and the system's UTF-16, reads a window's text, and
 * turns a model colour into a COLORREF.
 */
#include <algorithm>

#include "platform/win32/WideText.h"
// (the platform's helper before the renderer's view of <windows.h>)
#include "framework/win32/Win32Views.h"

namespace framework::win32 {

std::wstring Wide(const std::string& text) {
    return platform::Utf16(text);
}

std::string Narrow(const std::wstring& text) {
    return platform::Utf8(text);
}

std::wstring WindowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    // One extra slot holds the terminator that GetWindowTextW writes. The string is then cut to
    // the count actually copied, so a failed call that returns 0 gives an empty string.
    std::wstring text(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
    const int got = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(std::max(got, 0)));
    return text;
}

COLORREF ColorOf(TColor color) {
    const auto value = static_cast<std::uint32_t>(color);
    // A set top bit marks a system colour whose index is the low byte; for example, 0x80000005
    // gives GetSysColor(5). Any other value keeps only its low 24 bits as the RGB value.
    if (value & 0x80000000u) return GetSysColor(static_cast<int>(value & 0xFFu));
    return static_cast<COLORREF>(value & 0x00FFFFFFu);
}

}  // namespace framework::win32
