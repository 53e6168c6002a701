#pragma once
// Whether two paths name one and the same file: the same file system object, reached
// through any links or spellings (on Linux: the same device and inode). Any thread.

#include <optional>
#include <string>

namespace platform {

// False when either path does not exist.
bool IsSameFile(const std::string& a, const std::string& b);

// Whether two paths are spelt alike as far as the host's file names go: equal once every
// run of separators counts as one ("/m//a.wav" and "/m/a.wav"). Nothing is looked up, so
// it also holds for files that do not exist (yet).
bool IsSamePathName(const std::string& a, const std::string& b);
// The spelling IsSamePathName compares: two paths are spelt alike exactly when their keys
// are equal (a key for hash tables).
std::string PathNameKey(const std::string& path);

// What identifies the content found under a path: the file (reached through any links)
// and its size and modification time. Two stamps differ when the path now names another
// file, or the file was written since.
struct FileStamp {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = 0;
    long long modifiedNs = 0;  // nanoseconds since the epoch
    bool operator==(const FileStamp&) const = default;
};

// nullopt when nothing can be found under the path.
std::optional<FileStamp> StampOf(const std::string& path);

}  // namespace platform
