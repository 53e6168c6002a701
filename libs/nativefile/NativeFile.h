// The few file operations of the two libraries that differ between systems: opening,
// positioned reads and writes, syncing and removing. (How a finished temporary file takes
// its place is libs/common/PutInPlace.h.)
// File descriptors are the C run-time library's (on Windows, binary mode). Paths are
// UTF-8 byte strings (on Linux passed as they are; on Windows taken as UTF-16 by the
// system's wide functions). Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace nativefile {

enum class OpenResult { Ok, CannotOpen, NotAFile };

// Opens a regular file for reading without blocking on a FIFO. NotAFile for a folder, a
// device or a pipe; CannotOpen when it is missing or denied. `size` receives its length.
OpenResult OpenForReading(const std::string& path, int& fd, std::int64_t& size);

// Reads up to `count` bytes at the current position (ReadSome) or at `offset` (ReadAt).
// Returns the bytes read, 0 at the end, -1 on an error.
std::int64_t ReadSome(int fd, void* data, std::size_t count);
std::int64_t ReadAt(int fd, void* data, std::size_t count, std::int64_t offset);
bool SeekTo(int fd, std::int64_t offset);

// Creates a new file that must not exist yet, for writing. -1 on failure; `exists` tells
// whether the name was taken (try another one). On Windows the file is created hidden
// (a leading dot hides nothing there) and held without delete sharing.
int CreateNew(const std::string& path, bool& exists);
// Writes up to `count` bytes at `offset`; the bytes written, -1 on an error.
std::int64_t WriteAt(int fd, const void* data, std::size_t count, std::int64_t offset);
// Forces the written bytes to the disk.
bool Sync(int fd);
bool Close(int fd);

bool Remove(const std::string& path);
bool IsFolder(const std::string& path);

// The folder part of a path including its last separator ("" when none) and the name
// after it.
std::size_t NameStart(const std::string& path);

#if defined(_WIN32)
// UTF-8 and UTF-16, for the wide functions of the system.
std::wstring Utf16(const std::string& utf8);
std::string Utf8(const wchar_t* utf16);
// A path in the ANSI code page (the classic entry points' form) as UTF-8.
std::string Utf8FromCodePage(const char* ansi);
#endif

}  // namespace nativefile
