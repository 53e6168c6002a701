// The few file operations of the two libraries that differ between systems: opening,
// positioned reads and writes, syncing, and putting a finished temporary file in place.
// File descriptors are the C run-time library's (on Windows, binary mode). Paths are
// byte strings in the system's charset (the ANSI code page on Windows). Any thread.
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
// whether the name was taken (try another one).
int CreateNew(const std::string& path, bool& exists);
// Writes up to `count` bytes at `offset`; the bytes written, -1 on an error.
std::int64_t WriteAt(int fd, const void* data, std::size_t count, std::int64_t offset);
// Forces the written bytes to the disk.
bool Sync(int fd);
bool Close(int fd);

// Puts a complete, synced temporary file in the place of `destination` (replacing a file
// there) so that the destination is either the old file or the whole new one, and makes
// the change durable.
bool Commit(const std::string& temporary, const std::string& destination);
bool Remove(const std::string& path);
bool IsFolder(const std::string& path);

// The folder part of a path including its last separator ("" when none) and the name
// after it. Double-byte aware on Windows: a trail byte 0x5C is no separator.
std::size_t NameStart(const std::string& path);

}  // namespace nativefile
