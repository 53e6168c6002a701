// Win32 files: FindFirstFileA, attributes, DeleteFileA, CopyFileA. Paths in the ANSI
// code page.
#include "platform/Files.h"

#include <vector>

#include "platform/Folders.h"
#include "platform/Paths.h"
// (after the headers above: <windows.h> would rename their WM_ constants)
#include "platform/win32/SystemHeaders.h"

namespace platform {
namespace {

DWORD Attributes(const std::string& path) {
    return path.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesA(path.c_str());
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
    WIN32_FIND_DATAA data;
    HANDLE find = ::FindFirstFileA(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return std::nullopt;
    ::FindClose(find);
    return std::string(data.cFileName);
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
    return ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL) != FALSE;
}

bool SetReadOnly(const std::string& path) {
    const DWORD a = Attributes(path);
    if (a == INVALID_FILE_ATTRIBUTES) return false;
    return ::SetFileAttributesA(path.c_str(), a | FILE_ATTRIBUTE_READONLY) != FALSE;
}

bool DeleteFile(const std::string& path) {
    return !path.empty() && ::DeleteFileA(path.c_str()) != FALSE;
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
    return ::CopyFileA(source.c_str(), destination.c_str(), failIfExists ? TRUE : FALSE) != FALSE;
}

std::string CurrentFolder() {
    const DWORD needed = ::GetCurrentDirectoryA(0, nullptr);
    if (needed == 0) return {};
    std::vector<char> buffer(needed + 1);
    const DWORD n = ::GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n == 0 || n >= buffer.size()) return {};
    return std::string(buffer.data(), n);
}

std::string MakeAbsolute(const std::string& path) {
    // Absolute: "C:\...", or a UNC or root path "\..."; "C:x" and "x" are relative.
    const bool absolute =
        (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) ||
        (!path.empty() && (path[0] == '\\' || path[0] == '/'));
    if (absolute) return path;
    std::string folder = CurrentFolder();
    if (path.empty()) return folder;
    // The folder's last character is a separator only for a root ("C:\"); a trail byte
    // 0x5C of a double-byte character never counts.
    if (folder.empty() || FileNamePart(folder, WindowsSyntax()).size() != 0) folder += '\\';
    return folder + path;
}

std::string ExecutablePath() {
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const DWORD n =
            ::GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) return std::string(buffer.data(), n);
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace platform
