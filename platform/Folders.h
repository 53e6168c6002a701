#pragma once
// Folder queries: listing subfolders, whether a folder can be entered or written. Paths
// in the host's syntax and charset. Any thread.

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/Shell.h"

namespace platform {

// The names of the subfolders of `folder` (no "." or ".."), in byte order. Empty when
// the folder cannot be read. Without `includeHidden`, those the system hides from a
// plain listing (see FolderHidden) are left out.
std::vector<std::string> ListSubfolders(const std::string& folder, bool includeHidden = true);

// Whether the system hides the folder from a plain listing: on Linux a name that begins
// with ".", on Windows the hidden attribute (a leading dot means nothing there). A root
// is never hidden (a Windows drive's root carries the attribute).
bool FolderHidden(const std::string& folder);

// The folder exists and the calling process may enter it (search permission).
bool CanEnterFolder(const std::string& folder);

// The folder exists and the calling process may create files in it.
bool FolderWritable(const std::string& folder);

// FindFirstName (platform/Files.h) for many paths: the stored name of each path's last
// element, or nullopt when it does not exist. Each folder is listed once, on its first
// look-up, so N names in one folder cost one listing instead of N. Meant for one batch
// of look-ups made together (a folder's later changes are not seen).
class StoredNames {
  public:
    std::optional<std::string> Find(const std::string& path);

  private:
    struct Listing {
        bool readable = false;
        std::unordered_set<std::string> names;
        // Lower-cased ASCII name -> the entries that spell it so.
        std::unordered_map<std::string, std::vector<std::string>> folded;
    };
    const Listing& ListingOf(const std::string& folder);
    std::unordered_map<std::string, Listing> folders_;
};

// CreateFolderTree (a folder with every missing parent) is declared by the shell's
// header and defined there once.

}  // namespace platform
