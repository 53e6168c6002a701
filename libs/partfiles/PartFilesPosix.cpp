// The writer's lock is flock; a leftover is a file no one holds that lock on. No file of
// ours ever has its name without that lock: it is made nameless (O_TMPFILE), locked, and
// only then linked under its name. Where the file system makes no nameless files (FAT,
// some network file systems), the file is created and locked while its creator holds a
// shared flock on the folder, and a remover looks at leftovers only while it holds that
// folder lock exclusively, so it never meets a file between its creation and its lock.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <vector>

#include "libs/nativefile/NativeFile.h"
#include "libs/partfiles/PartFiles.h"

namespace partfiles {

namespace {

// NAME_MAX of the usual Linux file systems.
constexpr std::size_t kNameMax = 255;
// Random names tried before giving up (each one taken already).
constexpr int kAttempts = 100;
// Tries, 1 ms apart, for the folder's lock. Our own runs hold it for microseconds; a lock
// held longer is someone else's.
constexpr int kFolderLockTries = 1000;

std::string FolderPath(const std::string& folder) {
    return folder.empty() ? "." : folder;
}

// Takes the flock `operation` (LOCK_SH or LOCK_EX) on the folder `dir`, waiting a little
// for its holders. False when it cannot be had.
bool LockFolder(int dir, int operation) {
    for (int i = 0; i < kFolderLockTries; ++i) {
        if (::flock(dir, operation | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        const timespec pause{0, 1000000};
        ::nanosleep(&pause, nullptr);
    }
    return false;
}

// Removes one leftover if it is dead; true when removed.
bool RemoveIfDead(int dir, const char* name) {
    const int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    bool removed = false;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
        st.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Still the same file under that name?
        struct stat now {};
        if (::fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
            now.st_ino == st.st_ino) {
            removed = ::unlinkat(dir, name, 0) == 0;
        }
    }
    ::close(fd);  // also releases the lock
    return removed;
}

// Gives the nameless file `fd` the name `path`: 0, or why not (errno).
int LinkNameless(int fd, const std::string& path) {
    char self[40];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno == EEXIST) return EEXIST;
    // Without /proc: the descriptor itself, which needs a privilege.
    if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
    return errno;
}

// The file made nameless, locked, then named; -1 where the file system cannot do that.
int CreateNameless(const std::string& folder, const std::string& stem, std::string& path) {
    // Mode 0666 so that the finished file gets the usual permissions under the umask.
    const int fd = ::open(FolderPath(folder).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    LockForWriting(fd);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::string candidate = folder + RandomPartName(stem);
        const int error = LinkNameless(fd, candidate);
        if (error == 0) {
            path = candidate;
            return fd;
        }
        if (error != EEXIST) break;
    }
    ::close(fd);
    return -1;
}

// The file created under its name and locked, under the folder's shared lock.
int CreateNamed(const std::string& folder, const std::string& stem, std::string& path) {
    // Without the folder's lock (a folder that cannot be read, a file system that refuses
    // locks, a lock held by another program) no remover of ours has it either.
    const int dir = ::open(FolderPath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) LockFolder(dir, LOCK_SH);
    int fd = -1;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::string candidate = folder + RandomPartName(stem);
        bool taken = false;
        fd = nativefile::CreateNew(candidate, taken);
        if (fd >= 0) {
            LockForWriting(fd);
            path = candidate;
            break;
        }
        if (!taken) break;
    }
    const int error = errno;
    if (dir >= 0) ::close(dir);  // releases the folder's lock
    errno = error;
    return fd;
}

}  // namespace

std::atomic<bool> namelessFiles{true};

bool LockForWriting(int fd) {
    int r;
    do {
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

std::string Stem(const std::string& folder, const std::string& name) {
    std::size_t limit = kNameMax;
    const long max = ::pathconf(FolderPath(folder).c_str(), _PC_NAME_MAX);
    if (max > 0 && static_cast<unsigned long>(max) < limit) limit = static_cast<std::size_t>(max);
    if (name.size() + kAddedLength <= limit || limit <= kAddedLength) return name;
    const std::size_t cut = limit - kAddedLength;
    // A UTF-8 character is kept whole: the cut never falls before a continuation byte
    // (10xxxxxx). A name that is no UTF-8 there is cut at the byte.
    std::size_t keep = cut;
    while (keep > 0 && cut - keep < 3 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    if ((static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80 || keep == 0) keep = cut;
    return name.substr(0, keep);
}

int Create(const std::string& folder, const std::string& name, std::string& path) {
    const std::string stem = Stem(folder, name);
    RemoveStale(folder, stem);
    const int fd = namelessFiles.load() ? CreateNameless(folder, stem, path) : -1;
    return fd >= 0 ? fd : CreateNamed(folder, stem, path);
}

outfiles::Placed PutInPlaceAndClose(int fd, const std::string& path, const std::string& destination,
                                    outfiles::Placement placement) {
    // Closed only once the file has left its temporary name: until then the lock says
    // that it is a live writer's. The file is synced, so closing can lose nothing.
    const outfiles::Placed placed = outfiles::PutInPlace(path, destination, placement);
    const int error = errno;
    ::close(fd);
    errno = error;
    return placed;
}

int RemoveStale(const std::string& folder, const std::string& stem) {
    const int dir = ::open(FolderPath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return 0;
    std::vector<std::string> candidates;
    const int scan = ::dup(dir);
    if (DIR* d = scan >= 0 ? ::fdopendir(scan) : nullptr) {
        while (const dirent* e = ::readdir(d)) {
            if (IsPartName(e->d_name, stem)) candidates.emplace_back(e->d_name);
        }
        ::closedir(d);
    } else if (scan >= 0) {
        ::close(scan);
    }
    int removed = 0;
    // No file is being created and not yet locked while the folder is ours.
    if (!candidates.empty() && LockFolder(dir, LOCK_EX)) {
        for (const std::string& name : candidates) {
            if (RemoveIfDead(dir, name.c_str())) ++removed;
        }
    }
    ::close(dir);  // also releases the folder's lock
    return removed;
}

}  // namespace partfiles
