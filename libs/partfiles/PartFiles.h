// PartFiles: the unfinished outputs of the encoder and decoder libraries.
//
// Each library writes its output as ".<stem>.XXXXXX.part" in the destination's folder
// (XXXXXX: six letters or digits; the stem is the destination's name, cut short where the
// name would not leave room for the 13 bytes added) and puts it in place once it is
// complete. The writer holds a lock on the file for as long as the file has that name, so
// that the file of a live run can be told from one left behind by a run that was killed
// or lost its power. The lock is there from the moment the name appears: on Linux the file
// is made without a name (O_TMPFILE), locked (flock) and then linked under its name; where
// the file system makes no such files, it is created and locked while its creator holds a
// shared lock on the folder, which RemoveStale takes exclusively. On Windows the lock is
// the writer's handle, opened at creation without delete sharing.
//
// RemoveStale removes, before a new output for the same destination is made, the
// leftovers that are certainly ours and certainly dead: names of exactly that pattern for
// that stem, regular files with one link, owned by the calling user (on Windows: plain
// files, not read-only), on which no one holds the lock. A leftover goes at the next run
// for that destination, however soon it starts. On a file system that refuses locks
// nothing is removed. Anything else in the folder is never touched.
//
// Any thread; the calls keep no state of their own.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "libs/common/PutInPlace.h"

namespace partfiles {

// Creates the temporary output for the destination `name` in `folder` (the destination's
// folder with its last separator, or "" for the current folder), first removing the dead
// leftovers of that destination (RemoveStale). Returns the file's descriptor (the C
// run-time library's, open for writing, locked) and sets `path`; -1 when no file can be
// made there (errno tells why).
int Create(const std::string& folder, const std::string& name, std::string& path);

// Puts the finished file `path` (descriptor `fd`, written and synced) in place as
// outfiles::PutInPlace does, and closes `fd` in any case. On Linux the lock is held until
// the file has left its temporary name, so that no other run can take it for a leftover;
// Windows moves no file that is held open without delete sharing, so there the file is
// closed just before it is moved.
outfiles::Placed PutInPlaceAndClose(int fd, const std::string& path, const std::string& destination,
                                    outfiles::Placement placement);

// The stem of the temporary names for the destination `name` in `folder`: the name
// itself, or its longest beginning of whole UTF-8 characters (counted in bytes on Linux,
// in UTF-16 units on Windows) that lets the temporary name fit in the
// file system's limit for a name (and on Windows the whole path in MAX_PATH).
std::string Stem(const std::string& folder, const std::string& name);

// A name ".<stem>.XXXXXX.part" with six random letters or digits.
std::string RandomPartName(const std::string& stem);

// Takes the writer's lock on a temporary file (fd open for writing). False when the file
// system refuses locks (RemoveStale then removes nothing there either) or someone else
// holds it.
bool LockForWriting(int fd);

// Removes the dead leftovers ".<stem>.XXXXXX.part" in `folder` ("" or "." for the
// current folder). Returns how many were removed. Never fails: an entry that cannot be
// examined or removed stays.
int RemoveStale(const std::string& folder, const std::string& stem);

// Whether `entry` (a name without folder) has the pattern ".<stem>.XXXXXX.part".
bool IsPartName(const std::string& entry, const std::string& stem);

// Bytes a temporary name adds to its stem: ".", ".XXXXXX" and ".part".
constexpr std::size_t kAddedLength = 13;

// Test seam (Linux; Windows has one way only): false makes Create take the way of file
// systems that make no nameless files. True by default.
extern std::atomic<bool> namelessFiles;

}  // namespace partfiles
