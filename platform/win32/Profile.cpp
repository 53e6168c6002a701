// Win32 INI files: the system's own profile functions, so that main.ini has exactly the
// bytes the system writes. Called through their wide forms: the system then keeps the
// file as it found it, an existing file without a byte-order mark (and a new one) in the
// ANSI code page with CRLF, so every copy of the program, older ones too, reads it.
#include "platform/Profile.h"

#include <vector>

#include "platform/win32/WideText.h"
// (after our headers)
#include "platform/win32/SystemHeaders.h"

namespace platform {

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, const std::string& path) {
    std::vector<wchar_t> buffer(kProfileBufferChars);
    const DWORD n = ::GetPrivateProfileStringW(
        Utf16(section).c_str(), Utf16(key).c_str(), Utf16(defaultValue).c_str(), buffer.data(),
        static_cast<DWORD>(buffer.size()), Utf16(path).c_str());
    return Utf8(std::wstring_view(buffer.data(), n));
}

bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& path) {
    // A name that would read back as something else is refused rather than written, and
    // a value stays one line.
    if (key.empty() || key.find_first_of("=\r\n") != std::string::npos || key.front() == ' ' ||
        key.back() == ' ' || key.front() == '[' || key.front() == ';' ||
        section.find_first_of("]\r\n") != std::string::npos)
        return false;
    // A read-only file stays as it is, whoever runs the program: Windows refuses to open it
    // for writing, but Wine run by root does not (it keeps the attribute as the file's
    // permission bits, which do not bind root).
    const std::wstring file = Utf16(path);
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    std::string line = value;
    for (char& c : line)
        if (c == '\r' || c == '\n') c = ' ';
    return ::WritePrivateProfileStringW(Utf16(section).c_str(), Utf16(key).c_str(),
                                        Utf16(line).c_str(), file.c_str()) != FALSE;
}

bool DeletePrivateProfileKey(const std::string& section, const std::string& key,
                             const std::string& path) {
    const std::wstring file = Utf16(path);
    // Nothing to delete is no reason to create the file.
    if (::GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
    return ::WritePrivateProfileStringW(Utf16(section).c_str(), Utf16(key).c_str(), nullptr,
                                        file.c_str()) != FALSE;
}

std::string ProfileStoredForm(const std::string& text) {
    // The system's writer converts with the code page's defaults (near forms where it has
    // them, '?' otherwise), its reader back.
    const std::wstring wide = Utf16(text);
    if (wide.empty()) return text;
    const int size = static_cast<int>(wide.size());
    const int n = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string ansi(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, wide.data(), size, ansi.data(), n, nullptr, nullptr);
    const int back = ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), n, nullptr, 0);
    if (back <= 0) return {};
    std::wstring again(static_cast<std::size_t>(back), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), n, again.data(), back);
    return Utf8(again);
}

}  // namespace platform
