#pragma once
// The program's strings are UTF-8 on Windows too; the system's wide (W) functions take
// UTF-16. These convert at that edge. A sequence that is not well-formed UTF-8 becomes
// U+FFFD (it cannot name an existing file anyway). For Windows code only (the platform's
// and the Win32 renderer's); any thread.

#include <string>
#include <string_view>

namespace platform {

std::wstring Utf16(std::string_view utf8);
std::string Utf8(std::wstring_view utf16);
// A NUL-terminated UTF-16 text (a file name of a search, a registry value's name).
std::string Utf8(const wchar_t* utf16);

// The text in the ANSI code page, into `out`, when every character of it has a form
// there (none replaced by another or by '?'); false otherwise. For the few callers that
// must still hand an "A" interface a path (a foreign encoder library).
bool ToCodePage(std::string_view utf8, std::string& out);

}  // namespace platform
