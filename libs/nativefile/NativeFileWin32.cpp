#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "libs/nativefile/NativeFile.h"

namespace nativefile {

OpenResult OpenForReading(const std::string& path, int& fd, std::int64_t& size) {
    fd = -1;
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return OpenResult::NotAFile;
    fd = ::_sopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT | _O_SEQUENTIAL, _SH_DENYNO);
    if (fd < 0) return OpenResult::CannotOpen;
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    LARGE_INTEGER length{};
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileSizeEx(handle, &length)) {
        ::_close(fd);
        fd = -1;
        return OpenResult::NotAFile;
    }
    size = length.QuadPart;
    return OpenResult::Ok;
}

std::int64_t ReadSome(int fd, void* data, std::size_t count) {
    if (count > 0x40000000u) count = 0x40000000u;
    return ::_read(fd, data, static_cast<unsigned>(count));
}

std::int64_t ReadAt(int fd, void* data, std::size_t count, std::int64_t offset) {
    if (::_lseeki64(fd, offset, SEEK_SET) < 0) return -1;
    return ReadSome(fd, data, count);
}

bool SeekTo(int fd, std::int64_t offset) {
    return ::_lseeki64(fd, offset, SEEK_SET) >= 0;
}

int CreateNew(const std::string& path, bool& exists) {
    const int fd = ::_sopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                            _SH_DENYWR, _S_IREAD | _S_IWRITE);
    exists = fd < 0 && errno == EEXIST;
    return fd;
}

std::int64_t WriteAt(int fd, const void* data, std::size_t count, std::int64_t offset) {
    if (::_lseeki64(fd, offset, SEEK_SET) < 0) return -1;
    if (count > 0x40000000u) count = 0x40000000u;
    return ::_write(fd, data, static_cast<unsigned>(count));
}

bool Sync(int fd) {
    return ::FlushFileBuffers(reinterpret_cast<HANDLE>(::_get_osfhandle(fd))) != FALSE;
}

bool Close(int fd) {
    return ::_close(fd) == 0;
}

bool Commit(const std::string& temporary, const std::string& destination) {
    // Replaces an existing file in one step; the write-through flag returns only once the
    // move is on the disk.
    return ::MoveFileExA(temporary.c_str(), destination.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool Remove(const std::string& path) {
    return ::DeleteFileA(path.c_str()) != FALSE;
}

bool IsFolder(const std::string& path) {
    const DWORD a = ::GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::size_t NameStart(const std::string& path) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        if (::IsDBCSLeadByte(static_cast<BYTE>(c)) && i + 1 < path.size()) {
            ++i;  // the trail byte may be 0x5C and is still part of the character
            continue;
        }
        if (c == '\\' || c == '/' || c == ':') start = i + 1;
    }
    return start;
}

}  // namespace nativefile
