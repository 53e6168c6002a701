/*
 * Compares paths either by file identity, through stat's device and inode, or by spelling after
 * collapsing runs of slashes, and stamps files with identity, size and modification time.
 */
#include "platform/SameFile.h"

#include <sys/stat.h>

#include <string>

namespace platform {

bool IsSameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    if (a.empty() || b.empty()) return false;
    // stat follows symbolic links, so a link and its target compare equal; any failed lookup gives
    // false.
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {

std::string SingleSeparators(const std::string& path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        // Drops a slash that follows another: "/m//a.wav" becomes "/m/a.wav", but a trailing slash
        // stays.
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out.push_back(c);
    }
    return out;
}

}  // namespace

bool IsSamePathName(const std::string& a, const std::string& b) {
    return SingleSeparators(a) == SingleSeparators(b);
}

std::string PathNameKey(const std::string& path) {
    return SingleSeparators(path);
}

std::optional<FileStamp> StampOf(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
    FileStamp stamp;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modifiedNs =
        static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return stamp;
}

}  // namespace platform
