/*
 * Answers folder queries on a POSIX host through opendir/readdir, stat, lstat and access.
 * StoredNames::Find recovers the stored spelling of a path's last element: it lstats the path,
 * then asks ListingOf for the parent folder's listing, which is read once per folder and cached in
 * folders_ both as exact names and grouped by ASCII-folded name. A spelling that differs only in
 * case is settled by matching device and inode. The free functions keep no state.
 */
#include "platform/Folders.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/Paths.h"

namespace platform {

namespace {

// Only 'A'..'Z' move, by 32 ('A' 65 -> 'a' 97); bytes of multi-byte UTF-8 characters are all 0x80
// or above and stay as they are.
std::string FoldAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return text;
}

}  // namespace

const StoredNames::Listing& StoredNames::ListingOf(const std::string& folder) {
    // A folder that fails to open is cached too, with readable left false, so it is not tried
    // again.
    auto [it, added] = folders_.try_emplace(folder);
    if (!added) return it->second;
    Listing& listing = it->second;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return listing;
    listing.readable = true;
    while (const dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        listing.folded[FoldAscii(name)].push_back(name);
        listing.names.insert(std::move(name));
    }
    ::closedir(dir);
    return listing;
}

std::optional<std::string> StoredNames::Find(const std::string& path) {
    // As FindFirstName: a path that ends in a separator, or a bare root, names no element.
    if (path.empty() || path.back() == '/') return std::nullopt;
    struct stat target {};
    // lstat, so a symbolic link is matched as the link itself, not its target.
    if (::lstat(path.c_str(), &target) != 0) return std::nullopt;
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The folder keeps its trailing '/' so that folder + candidate forms a path: "a/B.txt" gives
    // folder "a/" and name "B.txt".
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    if (name == "." || name == "..") return name;

    // Spelt as stored (always, on a case-sensitive file system), or another spelling of
    // the very same file on a case-insensitive one.
    const Listing& listing = ListingOf(folder);
    if (!listing.readable || listing.names.count(name) != 0) return name;
    const auto folded = listing.folded.find(FoldAscii(name));
    if (folded != listing.folded.end()) {
        for (const std::string& candidate : folded->second) {
            struct stat st {};
            // Same device and inode means the candidate is this very file under another spelling.
            if (::lstat((folder + candidate).c_str(), &st) == 0 && st.st_dev == target.st_dev &&
                st.st_ino == target.st_ino)
                return candidate;
        }
    }
    return name;
}

std::vector<std::string> ListSubfolders(const std::string& folder, bool includeHidden) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    std::string base = folder;
    if (base.empty() || base.back() != '/') base += '/';
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        // Hidden here means a leading dot.
        if (!includeHidden && name.front() == '.') continue;
        bool isDir = entry->d_type == DT_DIR;
        // Some file systems report no type, and a link counts as a folder only when what it points
        // to is one.
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat st {};
            isDir = ::stat((base + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        if (isDir) names.push_back(std::move(name));
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool FolderHidden(const std::string& folder) {
    // A root such as "/" has an empty name part, so it is never hidden.
    return FileNamePart(folder, PosixSyntax()).rfind('.', 0) == 0;
}

bool CanEnterFolder(const std::string& folder) {
    struct stat st {};
    if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return ::access(folder.c_str(), X_OK) == 0;
}

bool FolderWritable(const std::string& folder) {
    struct stat st {};
    if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // Creating a file needs both write and search permission on the folder.
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace platform
