// How the two libraries put a finished output file in place: the file was written under a
// temporary name in the destination's folder and is moved onto the destination in one
// step, so that the destination is always either what stood there before or the whole
// new file. Any thread; no state.
#pragma once

#include <string>

namespace outfiles {

enum class Placement {
    Replace,    // whatever stands at the destination (a file, or a symbolic link itself,
                // never the file it points to) gives way to the new file
    NoReplace,  // the new file goes there only while nothing stands there
};

enum class Placed {
    Done,
    DestinationExists,  // NoReplace found an entry at the destination; nothing changed
    Failed,             // errno tells why; nothing changed
};

// Moves `temporary` onto `destination` as `placement` says. On anything but Done the
// temporary file stays where it is, for the caller to remove.
Placed PutInPlace(const std::string& temporary, const std::string& destination,
                  Placement placement);

// The NoReplace steps for file systems without an exclusive rename: a hard link under the
// destination's name (which fails when the name is taken), then the temporary name is
// removed. Where hard links are not supported either, a rename after a look at the name.
Placed LinkIntoPlace(const std::string& temporary, const std::string& destination);

// Makes a rename in the folder of `path` durable. Failures are ignored: the file itself
// is complete either way.
void SyncFolderOf(const std::string& path);

}  // namespace outfiles
