/*
 * Keeps one process-wide pair of volume queries, built from the platform's volume list on first
 * use. Tests can swap it for a fixed set of folders and put the platform's pair back later.
 */
#include "framework/VolumeQueries.h"

#include "platform/Paths.h"
#include "platform/Volumes.h"

namespace framework {

namespace {

VolumeQueries PlatformQueries() {
    return {[] {
                std::vector<std::string> roots;
                for (const platform::Volume& v : platform::ListVolumes()) roots.push_back(v.root);
                return roots;
            },
            [](const std::string& path) { return platform::VolumeOf(path); }};
}

VolumeQueries& Current() {
    // Built on the first call. SetVolumeQueriesForTesting assigns into this same object, so the
    // reference CurrentVolumeQueries hands out sees the swap.
    static VolumeQueries queries = PlatformQueries();
    return queries;
}

}  // namespace

const VolumeQueries& CurrentVolumeQueries() {
    return Current();
}

void SetVolumeQueriesForTesting(std::optional<VolumeQueries> queries) {
    Current() = queries ? std::move(*queries) : PlatformQueries();
}

VolumeQueries FoldersAsVolumes(std::vector<std::string> roots) {
    return VolumeQueries{
        [roots] { return roots; },
        [roots](const std::string& path) {
            for (const std::string& root : roots) {
                // Joining the root with an empty name adds a trailing separator, so with root /a
                // the path /a/b matches but /ab does not. Roots are tried in order, so an earlier
                // root that holds a later one wins.
                if (path == root || path.rfind(platform::JoinPath(root, ""), 0) == 0) return root;
            }
            return std::string("/");
        }};
}

}  // namespace framework
