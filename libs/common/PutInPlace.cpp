/*
 * Puts a finished temporary file under its destination name on POSIX systems. Replace is a plain
 * rename. NoReplace tries renameat2 with RENAME_NOREPLACE first. Where that call is unsupported,
 * LinkIntoPlace claims the name with a hard link and then removes the temporary name. Where links
 * are refused too, it checks the name and then renames. SyncFolderOf is a separate call that
 * fsyncs the folder after the move.
 */
#include "libs/common/PutInPlace.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace outfiles {
namespace {

// An exclusive rename: fails with EEXIST when the destination is taken.
int RenameNoReplace(const char* from, const char* to) {
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

bool Unsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
}

}  // namespace

Placed LinkIntoPlace(const std::string& temporary, const std::string& destination) {
    if (::link(temporary.c_str(), destination.c_str()) == 0) {
        ::unlink(temporary.c_str());
        return Placed::Done;
    }
    if (errno == EEXIST) return Placed::DestinationExists;
    // EPERM counts as the file system refusing hard links, the same as the unsupported codes. Any
    // other error ends here as Failed, with errno left as link set it.
    if (errno != EPERM && !Unsupported(errno)) return Placed::Failed;
    // No hard links here (FAT, some network file systems): the look and the rename are
    // two steps, the best this file system allows.
    struct stat st {};
    if (::lstat(destination.c_str(), &st) == 0) return Placed::DestinationExists;
    return ::rename(temporary.c_str(), destination.c_str()) == 0 ? Placed::Done : Placed::Failed;
}

Placed PutInPlace(const std::string& temporary, const std::string& destination,
                  Placement placement) {
    if (placement == Placement::Replace) {
        return ::rename(temporary.c_str(), destination.c_str()) == 0 ? Placed::Done
                                                                     : Placed::Failed;
    }
    if (RenameNoReplace(temporary.c_str(), destination.c_str()) == 0) return Placed::Done;
    if (errno == EEXIST) return Placed::DestinationExists;
    // Only the unsupported codes fall back to linking. A permission error, for example, returns
    // Failed with the errno from renameat2.
    if (!Unsupported(errno)) return Placed::Failed;
    return LinkIntoPlace(temporary, destination);
}

void SyncFolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    // The folder keeps its trailing slash: "out/a.wav" gives "out/", and a name with no slash
    // gives ".".
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace outfiles
