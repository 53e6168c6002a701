// Win32 folder queries through FindFirstFileW and the folder's attributes.
#include "platform/Folders.h"

#include <algorithm>

#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/win32/WideText.h"
// (after our headers)
#include "platform/win32/SystemHeaders.h"

namespace platform {
namespace {

// folder + "\" + name, without doubling a root's separator.
std::string Child(const std::string& folder, const char* name) {
    if (!folder.empty() && FileNamePart(folder, WindowsSyntax()).empty()) return folder + name;
    return folder + '\\' + name;
}

}  // namespace

std::optional<std::string> StoredNames::Find(const std::string& path) {
    // FindFirstFileW with a whole name looks that one entry up without listing the
    // folder, so each look-up stays cheap.
    return FindFirstName(path);
}

std::vector<std::string> ListSubfolders(const std::string& folder, bool includeHidden) {
    std::vector<std::string> names;
    if (folder.empty()) return names;
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW(Utf16(Child(folder, "*")).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = Utf8(data.cFileName);
        if (name == "." || name == "..") continue;
        if (!includeHidden && (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN)) continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) names.push_back(name);
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

bool FolderHidden(const std::string& folder) {
    if (folder.empty() || FileNamePart(folder, WindowsSyntax()).empty()) return false;
    const DWORD a = ::GetFileAttributesW(Utf16(folder).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_HIDDEN) != 0;
}

bool CanEnterFolder(const std::string& folder) {
    if (folder.empty()) return false;
    const DWORD a = ::GetFileAttributesW(Utf16(folder).c_str());
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
    // Listing it is what entering a folder needs.
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW(Utf16(Child(folder, "*")).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    ::FindClose(find);
    return true;
}

bool FolderWritable(const std::string& folder) {
    if (!CanEnterFolder(folder)) return false;
    // The only sure answer is to write: a new file of a name nobody uses, which the
    // system removes when its handle closes. (GetTempFileName is no test: it may report
    // a name without having made the file.)
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        const std::string name = Child(folder, "") + ".tovanek-write-test-" +
                                 std::to_string(::GetCurrentProcessId()) + "-" +
                                 std::to_string(::GetTickCount() + attempt);
        const HANDLE file = ::CreateFileW(
            Utf16(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            ::CloseHandle(file);
            return true;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
}

}  // namespace platform
