// Win32 volumes: drive letters (GetLogicalDriveStringsW), their size
// (GetDiskFreeSpaceExW) and the error mode (SetErrorMode).
#include "platform/Volumes.h"

#include <cwchar>
#include <vector>

#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/win32/WideText.h"
// (after our headers)
#include "platform/win32/SystemHeaders.h"

namespace platform {

std::vector<Volume> ListVolumes() {
    std::vector<Volume> volumes;
    std::vector<wchar_t> buffer(4096);
    const DWORD n = ::GetLogicalDriveStringsW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n == 0 || n > buffer.size()) return volumes;
    for (const wchar_t* p = buffer.data(); *p != L'\0'; p += std::wcslen(p) + 1) {
        const std::string root = Utf8(p);  // "C:\"
        Volume v;
        v.root = root.substr(0, 2);
        v.device = root;
        switch (::GetDriveTypeW(p)) {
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

// A drive path gives its first two characters, such as C:. For \\server\share\dir the second
// backslash search ends the result at \\server\share. With no third backslash, the search gives
// npos and the whole path is kept. Any other form is returned whole.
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

// Returns -1 for an empty root, a folder that is no longer its own volume's root, or a failed
// query; otherwise it returns the total bytes. The trailing backslash matches the form
// GetVolumePathNameW returns. If that call fails, the mount-point check is skipped.
std::int64_t VolumeTotalSize(const std::string& root) {
    if (root.empty()) return -1;
    std::string folder = root;
    if (folder.back() != '\\') folder += '\\';
    // A folder that is no longer a volume's mount point belongs to another volume: the
    // volume asked for is not there to be read.
    const std::wstring wide = Utf16(folder);
    wchar_t volume[MAX_PATH] = {};
    if (::GetVolumePathNameW(wide.c_str(), volume, MAX_PATH) &&
        LowerAnsi(Utf8(volume), WindowsSyntax()) != LowerAnsi(folder, WindowsSyntax()))
        return -1;
    ULARGE_INTEGER freeToCaller{}, total{}, totalFree{};
    if (!::GetDiskFreeSpaceExW(wide.c_str(), &freeToCaller, &total, &totalFree)) return -1;
    return static_cast<std::int64_t>(total.QuadPart);
}

// Compares the volume names case-insensitively only, without touching the file system.
bool SameVolume(const std::string& a, const std::string& b) {
    return LowerAnsi(a, WindowsSyntax()) == LowerAnsi(b, WindowsSyntax());
}

// SetErrorMode returns the mode it replaces, and the destructor puts that mode back when the
// object goes out of scope.
ScopedErrorMode::ScopedErrorMode(unsigned mode) : previous_(::SetErrorMode(mode)) {}
ScopedErrorMode::~ScopedErrorMode() {
    ::SetErrorMode(previous_);
}

}  // namespace platform
