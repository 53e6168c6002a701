// Win32 volumes: drive letters (GetLogicalDriveStringsA), their size
// (GetDiskFreeSpaceExA) and the error mode (SetErrorMode).
#include "platform/Volumes.h"

#include "platform/win32/SystemHeaders.h"

#include <cstring>
#include <vector>

#include "platform/Files.h"
#include "platform/Paths.h"

namespace platform {

std::vector<Volume> ListVolumes() {
    std::vector<Volume> volumes;
    std::vector<char> buffer(4096);
    const DWORD n = ::GetLogicalDriveStringsA(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n == 0 || n > buffer.size()) return volumes;
    for (const char* p = buffer.data(); *p != '\0'; p += std::strlen(p) + 1) {
        const std::string root(p);  // "C:\"
        Volume v;
        v.root = root.substr(0, 2);
        v.device = root;
        switch (::GetDriveTypeA(root.c_str())) {
            case DRIVE_REMOVABLE:
                v.type = "removable";
                break;
            case DRIVE_FIXED:
                v.type = "fixed";
                break;
            case DRIVE_REMOTE:
                v.type = "remote";
                break;
            case DRIVE_CDROM:
                v.type = "cdrom";
                break;
            case DRIVE_RAMDISK:
                v.type = "ramdisk";
                break;
            default:
                v.type = "unknown";
                break;
        }
        volumes.push_back(std::move(v));
    }
    return volumes;
}

std::string VolumeOf(const std::string& path) {
    const std::string absolute = MakeAbsolute(path);
    if (absolute.size() >= 2 && absolute[1] == ':') return absolute.substr(0, 2);
    // A UNC path: "\\server\share".
    if (absolute.rfind("\\\\", 0) == 0) {
        std::size_t end = absolute.find('\\', 2);
        if (end != std::string::npos) end = absolute.find('\\', end + 1);
        return absolute.substr(0, end);
    }
    return absolute;
}

std::int64_t VolumeTotalSize(const std::string& root) {
    if (root.empty()) return -1;
    std::string folder = root;
    if (folder.back() != '\\') folder += '\\';
    ULARGE_INTEGER freeToCaller{}, total{}, totalFree{};
    if (!::GetDiskFreeSpaceExA(folder.c_str(), &freeToCaller, &total, &totalFree)) return -1;
    return static_cast<std::int64_t>(total.QuadPart);
}

bool SameVolume(const std::string& a, const std::string& b) {
    return LowerAnsi(a, WindowsSyntax()) == LowerAnsi(b, WindowsSyntax());
}

ScopedErrorMode::ScopedErrorMode(unsigned mode) : previous_(::SetErrorMode(mode)) {}
ScopedErrorMode::~ScopedErrorMode() {
    ::SetErrorMode(previous_);
}

}  // namespace platform
