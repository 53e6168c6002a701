// PartFiles: the unfinished outputs of the encoder and decoder libraries.
//
// Each library writes its output as ".<stem>.XXXXXX.part" in the destination's folder
// (XXXXXX: six letters or digits) and renames it into place once it is complete. The
// writer holds an exclusive lock (flock) on the file for as long as it writes it, so
// that the file of a live run can be told from one left behind by a run that was killed
// or lost its power.
//
// RemoveStale removes, before a new output for the same destination is made, the
// leftovers that are certainly ours and certainly dead: names of exactly that pattern for
// that stem, regular files with one link, owned by the calling user, on which no one
// holds the lock, and last changed at least two seconds before this process loaded the
// library (so a writer that has only just created its file and not yet locked it is left
// alone). On a file system that refuses locks nothing is removed. Anything else in the
// folder is never touched.
//
// Any thread; the calls keep no state of their own.
#pragma once

#include <string>

namespace partfiles {

// Takes the writer's lock on a temporary file just created (fd open for writing). False
// when the file system refuses locks (RemoveStale then removes nothing there either).
bool LockForWriting(int fd);

// Removes the dead leftovers ".<stem>.XXXXXX.part" in `folder` ("" or "." for the
// current folder). Returns how many were removed. Never fails: an entry that cannot be
// examined or removed stays.
int RemoveStale(const std::string& folder, const std::string& stem);

// Whether `entry` (a name without folder) has the pattern ".<stem>.XXXXXX.part".
bool IsPartName(const std::string& entry, const std::string& stem);

}  // namespace partfiles
