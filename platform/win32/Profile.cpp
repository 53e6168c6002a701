// Win32 INI files: the system's own profile functions, so that main.ini has exactly the
// bytes the system writes (ANSI code page, CRLF).
#include "platform/Profile.h"

#include "platform/win32/SystemHeaders.h"

#include <vector>

namespace platform {

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, const std::string& path) {
    std::vector<char> buffer(kProfileBufferChars);
    const DWORD n =
        ::GetPrivateProfileStringA(section.c_str(), key.c_str(), defaultValue.c_str(),
                                   buffer.data(), static_cast<DWORD>(buffer.size()), path.c_str());
    return std::string(buffer.data(), n);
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
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    std::string line = value;
    for (char& c : line)
        if (c == '\r' || c == '\n') c = ' ';
    return ::WritePrivateProfileStringA(section.c_str(), key.c_str(), line.c_str(), path.c_str()) !=
           FALSE;
}

}  // namespace platform
