// Win32 folder queries through FindFirstFileA and the folder's attributes.
#include "platform/Folders.h"

#include "platform/win32/SystemHeaders.h"

#include <algorithm>

#include "platform/Files.h"
#include "platform/Paths.h"

namespace platform {
namespace {

// folder + "\" + name, without doubling a root's separator.
std::string Child(const std::string& folder, const char* name) {
    if (!folder.empty() && FileNamePart(folder, WindowsSyntax()).empty()) return folder + name;
    return folder + '\\' + name;
}

}  // namespace

std::optional<std::string> StoredNames::Find(const std::string& path) {
    // FindFirstFileA with a whole name looks that one entry up without listing the
    // folder, so each look-up stays cheap.
    return FindFirstName(path);
}

std::vector<std::string> ListSubfolders(const std::string& folder, bool includeHidden) {
    std::vector<std::string> names;
    if (folder.empty()) return names;
    WIN32_FIND_DATAA data;
    HANDLE find = ::FindFirstFileA(Child(folder, "*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = data.cFileName;
        if (name == "." || name == "..") continue;
        if (!includeHidden && (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN)) continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) names.push_back(name);
    } while (::FindNextFileA(find, &data));
    ::FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

bool FolderHidden(const std::string& folder) {
    if (folder.empty() || FileNamePart(folder, WindowsSyntax()).empty()) return false;
    const DWORD a = ::GetFileAttributesA(folder.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_HIDDEN) != 0;
}

bool CanEnterFolder(const std::string& folder) {
    if (folder.empty()) return false;
    const DWORD a = ::GetFileAttributesA(folder.c_str());
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
    // Listing it is what entering a folder needs.
    WIN32_FIND_DATAA data;
    HANDLE find = ::FindFirstFileA(Child(folder, "*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    ::FindClose(find);
    return true;
}

bool FolderWritable(const std::string& folder) {
    if (!CanEnterFolder(folder)) return false;
    // The only sure answer is to try: a temporary file that the system deletes on close.
    char name[MAX_PATH];
    if (::GetTempFileNameA(folder.c_str(), "tvk", 0, name) == 0) return false;
    ::DeleteFileA(name);
    return true;
}

}  // namespace platform
