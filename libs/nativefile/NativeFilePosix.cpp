/*
 * Carries out the nativefile operations with POSIX calls on plain descriptors. OpenForReading
 * checks the file's type with fstat on the descriptor it has just opened, so the check and the
 * open refer to the same file. The read and write calls repeat themselves when a signal interrupts
 * them and otherwise pass the system's result through. Commit renames a finished file over its
 * destination and then syncs the destination's folder.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "libs/nativefile/NativeFile.h"

namespace nativefile {

OpenResult OpenForReading(const std::string& path, int& fd, std::int64_t& size) {
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused right after.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // A folder makes the open itself fail with EISDIR, so it is reported as NotAFile without an
    // fstat; every other failure is CannotOpen.
    if (fd < 0) return errno == EISDIR ? OpenResult::NotAFile : OpenResult::CannotOpen;
    struct stat st {};
    OpenResult result = OpenResult::Ok;
    if (::fstat(fd, &st) != 0)
        result = OpenResult::CannotOpen;
    else if (!S_ISREG(st.st_mode))
        result = OpenResult::NotAFile;
    if (result != OpenResult::Ok) {
        ::close(fd);
        fd = -1;
        return result;
    }
    // Drops O_NONBLOCK, which only the open needed, from the descriptor's flags; if F_GETFL fails,
    // the flags stay as they are.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    size = static_cast<std::int64_t>(st.st_size);
    return OpenResult::Ok;
}

std::int64_t ReadSome(int fd, void* data, std::size_t count) {
    for (;;) {
        const ssize_t n = ::read(fd, data, count);
        // With EINTR no data was moved, so the call is simply repeated; a short count is returned
        // as it is and the caller reads again.
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

std::int64_t ReadAt(int fd, void* data, std::size_t count, std::int64_t offset) {
    for (;;) {
        const ssize_t n = ::pread(fd, data, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

bool SeekTo(int fd, std::int64_t offset) {
    return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

int CreateNew(const std::string& path, bool& exists) {
    // Mode 0666 so that the finished file gets the usual permissions under the umask.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    exists = fd < 0 && errno == EEXIST;
    return fd;
}

std::int64_t WriteAt(int fd, const void* data, std::size_t count, std::int64_t offset) {
    for (;;) {
        const ssize_t n = ::pwrite(fd, data, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

bool Sync(int fd) {
    return ::fsync(fd) == 0;
}

bool Close(int fd) {
    return ::close(fd) == 0;
}

bool Commit(const std::string& temporary, const std::string& destination) {
    if (std::rename(temporary.c_str(), destination.c_str()) != 0) return false;
    // Make the rename itself durable; a failure here does not undo a complete file.
    const std::size_t start = NameStart(destination);
    // With no separator the destination is in the current folder, so "." is synced; for
    // "out/a.bin" the start is 4 and "out/" is opened.
    const std::string folder = start == 0 ? "." : destination.substr(0, start);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool Remove(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::size_t NameStart(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace nativefile
