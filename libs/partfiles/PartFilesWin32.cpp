// On Windows the writer's lock is the handle itself: the libraries create their temporary
// file with a share mode that leaves out FILE_SHARE_DELETE, so while a live run holds it
// open no one can delete it. A leftover is therefore exactly a file of our pattern that
// can be deleted: the attempt itself is the test, and it fails on a live writer's file.
#include <windows.h>

#include "libs/partfiles/PartFiles.h"

namespace partfiles {
namespace {

// Whether `folder` ends in a separator ('\\', '/' or a drive's ':'); a trail byte 0x5C of
// a double-byte character is none.
bool EndsInSeparator(const std::string& folder) {
    bool separator = false;
    for (std::size_t i = 0; i < folder.size(); ++i) {
        const char c = folder[i];
        if (::IsDBCSLeadByte(static_cast<BYTE>(c)) && i + 1 < folder.size()) {
            ++i;
            separator = false;
            continue;
        }
        separator = c == '\\' || c == '/' || c == ':';
    }
    return separator;
}

}  // namespace

bool LockForWriting(int) {
    // Created and held open without delete sharing: already locked.
    return true;
}

int RemoveStale(const std::string& folder, const std::string& stem) {
    const std::string prefix = folder.empty() || EndsInSeparator(folder) ? folder : folder + "\\";
    WIN32_FIND_DATAA found{};
    const HANDLE find = ::FindFirstFileA((prefix + "*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return 0;
    int removed = 0;
    do {
        // Only plain files of our pattern: never a folder, a link or a read-only file.
        constexpr DWORD kNotOurs =
            FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY;
        if ((found.dwFileAttributes & kNotOurs) != 0 || !IsPartName(found.cFileName, stem)) {
            continue;
        }
        if (::DeleteFileA((prefix + found.cFileName).c_str())) ++removed;
    } while (::FindNextFileA(find, &found));
    ::FindClose(find);
    return removed;
}

}  // namespace partfiles
