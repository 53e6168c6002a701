// On Windows the writer's lock is the handle itself: the temporary file is created with a
// share mode that leaves out FILE_SHARE_DELETE, in the same call that makes it, so while a
// live run holds it open no one can delete it, from its first moment on. A leftover is
// therefore exactly a file of our pattern that can be deleted: the attempt itself is the
// test, and it fails on a live writer's file.
#include <windows.h>

#include <cerrno>
#include <vector>

#include "libs/nativefile/NativeFile.h"
#include "libs/partfiles/PartFiles.h"

namespace partfiles {
namespace {

// Random names tried before giving up (each one taken already).
constexpr int kAttempts = 100;
// UTF-16 units of one name, and of a whole path without its NUL, for the ANSI functions.
constexpr std::size_t kNameMax = 255;
constexpr std::size_t kPathMax = MAX_PATH - 1;

// The length in bytes of the character at `text[i]` and the UTF-16 units it becomes: a
// double-byte character of the ANSI code page is one unit; with UTF-8 as the ANSI code
// page, a sequence of four bytes is two.
std::size_t CharAt(const std::string& text, std::size_t i, std::size_t& units) {
    const auto byte = static_cast<BYTE>(text[i]);
    units = 1;
    if (::IsDBCSLeadByte(byte) && i + 1 < text.size()) return 2;
    if (::GetACP() == CP_UTF8 && byte >= 0xC0) {
        std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        if (length == 4) units = 2;
        std::size_t have = 1;
        while (have < length && i + have < text.size() &&
               (static_cast<BYTE>(text[i + have]) & 0xC0) == 0x80)
            ++have;
        return have;
    }
    return 1;
}

std::size_t Units(const std::string& text) {
    std::size_t total = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t units = 0;
        i += CharAt(text, i, units);
        total += units;
    }
    return total;
}

// Whether `folder` ends in a separator ('\\', '/' or a drive's ':'); a trail byte 0x5C of
// a double-byte character is none.
bool EndsInSeparator(const std::string& folder) {
    bool separator = false;
    std::size_t units = 0;
    for (std::size_t i = 0; i < folder.size();) {
        const char c = folder[i];
        const std::size_t length = CharAt(folder, i, units);
        separator = length == 1 && (c == '\\' || c == '/' || c == ':');
        i += length;
    }
    return separator;
}

// The UTF-16 units of the absolute form of `folder`, with a separator after it.
std::size_t FullFolderUnits(const std::string& folder) {
    const std::string relative = folder.empty() ? "." : folder;
    std::vector<char> full(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetFullPathNameA(relative.c_str(), static_cast<DWORD>(full.size()),
                                           full.data(), nullptr);
        if (n == 0) return Units(folder);
        if (n < full.size()) break;
        full.resize(n + 1);
    }
    const std::string absolute(full.data());
    return Units(absolute) + (EndsInSeparator(absolute) ? 0 : 1);
}

}  // namespace

std::atomic<bool> namelessFiles{true};

bool LockForWriting(int) {
    // Created and held open without delete sharing: already locked.
    return true;
}

std::string Stem(const std::string& folder, const std::string& name) {
    const std::size_t folderUnits = FullFolderUnits(folder);
    std::size_t room = kNameMax;
    if (folderUnits >= kPathMax) return name;
    if (kPathMax - folderUnits < room) room = kPathMax - folderUnits;
    if (room <= kAddedLength || Units(name) + kAddedLength <= room) return name;
    const std::size_t most = room - kAddedLength;
    std::size_t keep = 0, total = 0, units = 0;
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t length = CharAt(name, i, units);
        if (total + units > most) break;
        total += units;
        i += length;
        keep = i;
    }
    return keep > 0 ? name.substr(0, keep) : name;
}

int Create(const std::string& folder, const std::string& name, std::string& path) {
    const std::string stem = Stem(folder, name);
    RemoveStale(folder, stem);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::string candidate = folder + RandomPartName(stem);
        bool taken = false;
        const int fd = nativefile::CreateNew(candidate, taken);
        if (fd >= 0) {
            path = candidate;
            return fd;
        }
        if (!taken) return -1;
    }
    return -1;
}

outfiles::Placed PutInPlaceAndClose(int fd, const std::string& path, const std::string& destination,
                                    outfiles::Placement placement) {
    // A file held open without delete sharing cannot be moved by its name, not even by its
    // holder: it is closed just before.
    if (!nativefile::Close(fd)) {
        errno = EIO;
        return outfiles::Placed::Failed;
    }
    return outfiles::PutInPlace(path, destination, placement);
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
