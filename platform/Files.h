#pragma once
// Files and folders by path. Paths are UTF-8 byte strings on both hosts (Windows takes
// them as UTF-16 at its wide functions). Any thread.

#include <optional>
#include <string>

namespace platform {

// First-match lookup of an existing path, as FindFirstFile without wildcards: the name
// that the file system stores for the last element (its stored letter case on a
// case-insensitive mount), without any folder. nullopt when nothing exists there, and
// for a bare root ("/", "C:\").
std::optional<std::string> FindFirstName(const std::string& path);
// Whether FindFirstName finds anything under the path (a file, a folder, a link, even a
// dangling one), without looking for the stored spelling: the folder is never listed,
// so the test costs the same in a folder of any size.
bool EntryExists(const std::string& path);

bool FileOrFolderExists(const std::string& path);
bool FolderExists(const std::string& path);

// Read-only is the absence of the owner's write permission.
bool IsReadOnly(const std::string& path);
// FILE_ATTRIBUTE_NORMAL: clears read-only (grants the owner write). False on failure.
// Acts on the entry itself: a symbolic link has no attributes of its own and is left as
// it is (true), and the file it points to is never changed through it.
bool SetAttributesNormal(const std::string& path);
bool SetReadOnly(const std::string& path);

// Deletes a file (never a folder). False when nothing was deleted. As on Windows, a
// read-only file stays until SetAttributesNormal has cleared it.
bool DeleteFile(const std::string& path);

// Whether a new file may take the place of the entry at `path` (by a rename in its
// folder): the entry is no folder, its folder lets this process create and remove entries,
// and a sticky folder lets it remove this one. A missing entry counts as replaceable when
// its folder is writable. The entry's own permissions do not matter: a read-only file is
// replaced as any other.
bool CanReplaceFile(const std::string& path);

// Copies a file's bytes; with failIfExists an existing destination is kept and the call
// fails. The copy is written beside the destination and renamed into place, with the
// source's permissions and modification time. A read-only destination is never replaced.
bool CopyFile(const std::string& source, const std::string& destination, bool failIfExists);

// The current working folder, and `path` made absolute against it (an absolute path is
// returned unchanged; nothing is normalised).
std::string CurrentFolder();
std::string MakeAbsolute(const std::string& path);

// The running executable's full path.
std::string ExecutablePath();

// The short (8.3) form of an existing path, as the volume keeps it (Windows; a volume
// may keep none, and then the path comes back as it is); nullopt when the path does not
// exist, and always on Linux.
std::optional<std::string> ShortPathName(const std::string& path);

// The path as an interface that takes the system's code page can open it (a foreign
// encoder library's classic entry points on Windows): on Windows the path in the ANSI
// code page when all its characters have a form there, else the short (8.3) name the
// volume keeps for it (`mustExist`: an existing file or folder) or for its folder (a file
// still to be made, whose own name must then have a form there); nullopt when neither
// exists. Elsewhere the path as it is.
std::optional<std::string> CodePagePath(const std::string& path, bool mustExist);

}  // namespace platform
