// Win32 files: FindFirstFileW, attributes, DeleteFileW, CopyFileW. The program's paths are
// UTF-8; each call takes them as UTF-16 (platform/win32/WideText.h).
#include "platform/Files.h"

#include <vector>

#include "platform/Folders.h"
#include "platform/Paths.h"
#include "platform/win32/WideText.h"
// (after the headers above: <windows.h> would rename their WM_ constants)
#include "platform/win32/SystemHeaders.h"

namespace platform {
namespace {

DWORD Attributes(const std::string& path) {
    return path.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(Utf16(path).c_str());
}

// A bare root ("C:\", "\\", "C:") names no element.
bool IsBareRoot(const std::string& path) {
    const std::string name = FileNamePart(path, WindowsSyntax());
    return name.empty();
}

}  // namespace

std::optional<std::string> FindFirstName(const std::string& path) {
    if (path.empty() || IsBareRoot(path)) return std::nullopt;
    // Wildcards would match other files: only the one named is looked up.
    if (path.find_first_of("*?") != std::string::npos) return std::nullopt;
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW(Utf16(path).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return std::nullopt;
    ::FindClose(find);
    return Utf8(data.cFileName);
}

bool EntryExists(const std::string& path) {
    return FindFirstName(path).has_value();
}

bool FileOrFolderExists(const std::string& path) {
    return Attributes(path) != INVALID_FILE_ATTRIBUTES;
}

bool FolderExists(const std::string& path) {
    const DWORD a = Attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsReadOnly(const std::string& path) {
    const DWORD a = Attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) != 0;
}

bool SetAttributesNormal(const std::string& path) {
    const DWORD a = Attributes(path);
    if (a == INVALID_FILE_ATTRIBUTES) return false;
    // A symbolic link (a reparse point) is left as it is: its target is never changed
    // through it.
    if (a & FILE_ATTRIBUTE_REPARSE_POINT) return true;
    return ::SetFileAttributesW(Utf16(path).c_str(), FILE_ATTRIBUTE_NORMAL) != FALSE;
}

bool SetReadOnly(const std::string& path) {
    const DWORD a = Attributes(path);
    if (a == INVALID_FILE_ATTRIBUTES) return false;
    return ::SetFileAttributesW(Utf16(path).c_str(), a | FILE_ATTRIBUTE_READONLY) != FALSE;
}

bool DeleteFile(const std::string& path) {
    return !path.empty() && ::DeleteFileW(Utf16(path).c_str()) != FALSE;
}

bool CanReplaceFile(const std::string& path) {
    if (path.empty() || IsBareRoot(path)) return false;
    const DWORD a = Attributes(path);
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) return false;
    // The new file is made in the same folder and moved over the entry (a read-only
    // entry loses its attribute just before): the folder must take new files.
    const std::string folder = FolderOfFile(path, WindowsSyntax());
    return FolderWritable(folder.empty() ? std::string(".") : folder);
}

bool CopyFile(const std::string& source, const std::string& destination, bool failIfExists) {
    // The system's copy keeps the attributes and the modification time. A read-only
    // destination is refused here as the system documents it (not every implementation
    // of the call does).
    const DWORD existing = Attributes(destination);
    if (existing != INVALID_FILE_ATTRIBUTES &&
        (failIfExists || (existing & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))))
        return false;
    return ::CopyFileW(Utf16(source).c_str(), Utf16(destination).c_str(),
                       failIfExists ? TRUE : FALSE) != FALSE;
}

std::string CurrentFolder() {
    const DWORD needed = ::GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) return {};
    std::vector<wchar_t> buffer(needed + 1);
    const DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n == 0 || n >= buffer.size()) return {};
    return Utf8(std::wstring_view(buffer.data(), n));
}

std::string MakeAbsolute(const std::string& path) {
    // Absolute: "C:\...", or a UNC or root path "\..."; "C:x" and "x" are relative.
    const bool absolute =
        (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) ||
        (!path.empty() && (path[0] == '\\' || path[0] == '/'));
    if (absolute) return path;
    std::string folder = CurrentFolder();
    if (path.empty()) return folder;
    // The folder's last character is a separator only for a root ("C:\").
    if (folder.empty() || FileNamePart(folder, WindowsSyntax()).size() != 0) folder += '\\';
    return folder + path;
}

std::string ExecutablePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n =
            ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) return Utf8(std::wstring_view(buffer.data(), n));
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<std::string> ShortPathName(const std::string& path) {
    if (path.empty()) return std::nullopt;
    const std::wstring wide = Utf16(path);
    const DWORD n = ::GetShortPathNameW(wide.c_str(), nullptr, 0);
    if (n == 0) return std::nullopt;
    std::vector<wchar_t> buffer(n + 1);
    const DWORD got =
        ::GetShortPathNameW(wide.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (got == 0 || got >= buffer.size()) return std::nullopt;
    return Utf8(std::wstring_view(buffer.data(), got));
}

std::optional<std::string> CodePagePath(const std::string& path, bool mustExist) {
    std::string ansi;
    if (ToCodePage(path, ansi)) return ansi;
    if (mustExist) {
        // The short (8.3) name, where the volume keeps one: ASCII for every element that
        // needs one.
        const std::optional<std::string> shortName = ShortPathName(path);
        if (shortName && ToCodePage(*shortName, ansi)) return ansi;
        return std::nullopt;
    }
    // A file still to be made has no short name: its folder may take one, its own name
    // must have a form in the code page as it is (a short name of the file it replaces
    // would give the new file that short name).
    const std::string name = FileNamePart(path, WindowsSyntax());
    const std::string folder = path.substr(0, path.size() - name.size());
    std::string ansiName;
    if (name.empty() || !ToCodePage(name, ansiName)) return std::nullopt;
    if (folder.empty()) return ansiName;
    const std::optional<std::string> ansiFolder = CodePagePath(folder, true);
    if (!ansiFolder) return std::nullopt;
    return *ansiFolder + ansiName;
}

}  // namespace platform
