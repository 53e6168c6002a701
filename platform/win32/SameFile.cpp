// Win32: two paths name one file when the volume serial number and the file index agree;
// a file's stamp adds its size and last write time (GetFileInformationByHandle).
#include "platform/SameFile.h"

#include "platform/Paths.h"
#include "platform/win32/WideText.h"
// (after our headers)
#include "platform/win32/SystemHeaders.h"

namespace platform {
namespace {

bool Identity(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    HANDLE h = ::CreateFileW(Utf16(path).c_str(), 0,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = ::GetFileInformationByHandle(h, &info) != FALSE;
    ::CloseHandle(h);
    return ok;
}

// Runs of separators ('\\' and '/') as one '\\', ASCII letters lower-cased: file names
// on Windows ignore case.
std::string SpeltName(const std::string& path) {
    std::string out;
    out.reserve(path.size());
    bool afterSeparator = false;
    for (const char c : path) {
        const bool separator = c == '\\' || c == '/';
        if (separator && afterSeparator) continue;
        out.push_back(separator ? '\\' : c);
        afterSeparator = separator;
    }
    return LowerAnsi(out, WindowsSyntax());
}

}  // namespace

bool IsSamePathName(const std::string& a, const std::string& b) {
    return SpeltName(a) == SpeltName(b);
}

std::string PathNameKey(const std::string& path) {
    return SpeltName(path);
}

std::optional<FileStamp> StampOf(const std::string& path) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (path.empty() || !Identity(path, info)) return std::nullopt;
    FileStamp stamp;
    stamp.device = info.dwVolumeSerialNumber;
    stamp.inode = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    stamp.size = static_cast<long long>(
        (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    // FILETIME counts 100 ns steps from 1601; the stamp counts nanoseconds from 1970.
    const unsigned long long ticks =
        (static_cast<unsigned long long>(info.ftLastWriteTime.dwHighDateTime) << 32) |
        info.ftLastWriteTime.dwLowDateTime;
    stamp.modifiedNs = (static_cast<long long>(ticks) - 116444736000000000LL) * 100;
    return stamp;
}

bool IsSameFile(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    BY_HANDLE_FILE_INFORMATION ia{}, ib{};
    if (!Identity(a, ia) || !Identity(b, ib)) return false;
    return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

}  // namespace platform
