/*
 * Carries out the nativefile operations on Windows through the wide-character system calls,
 * converting each UTF-8 path to UTF-16 first, and with C run-time descriptors in binary mode.
 * Reads and writes at an offset first seek the descriptor's single position and then transfer, in
 * two separate steps, so that position is shared by every user of the descriptor. CreateNew opens
 * a system handle with its own sharing rules and then wraps it in a descriptor, so Close releases
 * the handle.
 */
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <cwchar>

#include "libs/nativefile/NativeFile.h"

namespace nativefile {

namespace {

// Measures the needed length first, then converts into a buffer of exactly that size; an empty
// input or a failed measurement gives an empty result.
std::wstring Convert(UINT codePage, const char* text, int size) {
    if (size <= 0) return {};
    const int n = ::MultiByteToWideChar(codePage, 0, text, size, nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(codePage, 0, text, size, out.data(), n);
    return out;
}

std::string ToUtf8(const wchar_t* text, int size) {
    if (size <= 0) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, size, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, size, out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

std::wstring Utf16(const std::string& utf8) {
    return Convert(CP_UTF8, utf8.data(), static_cast<int>(utf8.size()));
}

std::string Utf8(const wchar_t* utf16) {
    return utf16 ? ToUtf8(utf16, static_cast<int>(::wcslen(utf16))) : std::string();
}

std::string Utf8FromCodePage(const char* ansi) {
    if (ansi == nullptr) return {};
    const std::wstring wide = Convert(CP_ACP, ansi, static_cast<int>(::strlen(ansi)));
    return ToUtf8(wide.data(), static_cast<int>(wide.size()));
}

OpenResult OpenForReading(const std::string& path, int& fd, std::int64_t& size) {
    fd = -1;
    const std::wstring wide = Utf16(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    // A folder is refused before any open; if the attributes cannot be read, the open below
    // decides the result.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return OpenResult::NotAFile;
    fd = ::_wsopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT | _O_SEQUENTIAL, _SH_DENYNO);
    if (fd < 0) return OpenResult::CannotOpen;
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    LARGE_INTEGER length{};
    // Only a disk file counts; a pipe or a device has another type, and a file whose size cannot
    // be read is also reported as NotAFile.
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileSizeEx(handle, &length)) {
        ::_close(fd);
        fd = -1;
        return OpenResult::NotAFile;
    }
    size = length.QuadPart;
    return OpenResult::Ok;
}

std::int64_t ReadSome(int fd, void* data, std::size_t count) {
    // _read takes an unsigned count, so a single call asks for at most 0x40000000 bytes (1 GiB); a
    // larger request returns a short count.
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
    exists = false;
    // Readers may look in; nobody may write, and nobody may delete or rename it while it
    // is held (no FILE_SHARE_DELETE): the handle is the writer's lock.
    const HANDLE handle =
        ::CreateFileW(Utf16(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                      CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        exists = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        // Sets errno from the system error so that callers see the POSIX codes; any error other
        // than an existing name or denied access becomes EIO.
        errno = exists ? EEXIST : error == ERROR_ACCESS_DENIED ? EACCES : EIO;
        return -1;
    }
    // On success the descriptor owns the handle and _close releases both; if wrapping fails, the
    // handle is closed and the just-created file is removed, so no empty file is left.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(handle);
        ::DeleteFileW(Utf16(path).c_str());
        errno = EMFILE;
    }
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

bool Remove(const std::string& path) {
    return ::DeleteFileW(Utf16(path).c_str()) != FALSE;
}

bool IsFolder(const std::string& path) {
    const DWORD a = ::GetFileAttributesW(Utf16(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::size_t NameStart(const std::string& path) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        if (c == '\\' || c == '/' || c == ':') start = i + 1;
    }
    return start;
}

}  // namespace nativefile
