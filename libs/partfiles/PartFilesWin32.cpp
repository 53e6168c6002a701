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
// UTF-16 units of one name, and of a whole path without its NUL.
constexpr std::size_t kNameMax = 255;
constexpr std::size_t kPathMax = MAX_PATH - 1;

// The length in bytes of the UTF-8 character at `text[i]` and the UTF-16 units it
// becomes: two for a sequence of four bytes (a character beyond the BMP, an emoji), one
// for the others.
std::size_t CharAt(const std::string& text, std::size_t i, std::size_t& units) {
    const auto byte = static_cast<unsigned char>(text[i]);
    units = 1;
    if (byte < 0xC0) return 1;
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    if (length == 4) units = 2;
    std::size_t have = 1;
    while (have < length && i + have < text.size() &&
           (static_cast<unsigned char>(text[i + have]) & 0xC0) == 0x80)
        ++have;
    return have;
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

// Whether `folder` ends in a separator ('\\', '/' or a drive's ':').
bool EndsInSeparator(const std::string& folder) {
    return !folder.empty() &&
           (folder.back() == '\\' || folder.back() == '/' || folder.back() == ':');
}

// The UTF-16 units of the absolute form of `folder`, with a separator after it.
std::size_t FullFolderUnits(const std::string& folder) {
    const std::wstring relative = nativefile::Utf16(folder.empty() ? "." : folder);
    std::vector<wchar_t> full(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetFullPathNameW(relative.c_str(), static_cast<DWORD>(full.size()),
                                           full.data(), nullptr);
        if (n == 0) return Units(folder);
        if (n < full.size()) break;
        full.resize(n + 1);
    }
    const std::string absolute = nativefile::Utf8(full.data());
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
    // holder: it is closed just before. It was hidden while unfinished; the finished file
    // is not.
    if (!nativefile::Close(fd)) {
        errno = EIO;
        return outfiles::Placed::Failed;
    }
    const std::wstring wide = nativefile::Utf16(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0)
        ::SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_HIDDEN);
    return outfiles::PutInPlace(path, destination, placement);
}

int RemoveStale(const std::string& folder, const std::string& stem) {
    const std::string prefix = folder.empty() || EndsInSeparator(folder) ? folder : folder + "\\";
    WIN32_FIND_DATAW found{};
    const HANDLE find = ::FindFirstFileW(nativefile::Utf16(prefix + "*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return 0;
    int removed = 0;
    do {
        // Only plain files of our pattern: never a folder, a link or a read-only file.
        constexpr DWORD kNotOurs =
            FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY;
        const std::string name = nativefile::Utf8(found.cFileName);
        if ((found.dwFileAttributes & kNotOurs) != 0 || !IsPartName(name, stem)) continue;
        if (::DeleteFileW(nativefile::Utf16(prefix + name).c_str())) ++removed;
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    return removed;
}

}  // namespace partfiles
