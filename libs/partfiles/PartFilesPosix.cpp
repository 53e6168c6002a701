// The writer's lock is flock; a leftover is a file no one holds that lock on.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <vector>

#include "libs/partfiles/PartFiles.h"

namespace partfiles {

namespace {

// When this library was loaded: with the process, or at least before any output of
// this process was made.
timespec Now() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}
const timespec g_loaded = Now();
// File times come from a coarse clock that may lag the one above by a tick; a file must
// be this much older than the load to count as a leftover.
constexpr time_t kMarginSeconds = 2;

// Whether `mtime` lies at least the margin before the load.
bool OlderThanLoad(const timespec& mtime) {
    const time_t limit = g_loaded.tv_sec - kMarginSeconds;
    return mtime.tv_sec < limit || (mtime.tv_sec == limit && mtime.tv_nsec < g_loaded.tv_nsec);
}

// Removes one leftover if it is dead; true when removed.
bool RemoveIfDead(int dir, const char* name) {
    const int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    bool removed = false;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
        st.st_uid == ::geteuid() && OlderThanLoad(st.st_mtim) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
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
}  // namespace

bool LockForWriting(int fd) {
    int r;
    do {
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

int RemoveStale(const std::string& folder, const std::string& stem) {
    const std::string path = folder.empty() ? "." : folder;
    const int dir = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
    for (const std::string& name : candidates) {
        if (RemoveIfDead(dir, name.c_str())) ++removed;
    }
    ::close(dir);
    return removed;
}

}  // namespace partfiles
