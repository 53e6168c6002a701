// Windows: MoveFileExW moves the finished file in one step. With
// MOVEFILE_REPLACE_EXISTING it replaces whatever file stands there; without it the move
// fails when the name is taken, which is the exclusive move that NoReplace needs.
// MOVEFILE_WRITE_THROUGH returns only once the move is on the disk.
#include <windows.h>

#include <cerrno>

#include "libs/common/PutInPlace.h"
#include "libs/nativefile/NativeFile.h"

namespace outfiles {
namespace {

bool Taken(DWORD error) {
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

void SetErrno(DWORD error) {
    errno = Taken(error) ? EEXIST : error == ERROR_ACCESS_DENIED ? EACCES : EIO;
}

}  // namespace

Placed LinkIntoPlace(const std::string& temporary, const std::string& destination) {
    // The exclusive move needs no link here.
    return PutInPlace(temporary, destination, Placement::NoReplace);
}

Placed PutInPlace(const std::string& temporary, const std::string& destination,
                  Placement placement) {
    const std::wstring from = nativefile::Utf16(temporary);
    const std::wstring to = nativefile::Utf16(destination);
    if (placement == Placement::NoReplace) {
        if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
            return Placed::Done;
        }
        const DWORD error = ::GetLastError();
        SetErrno(error);
        return Taken(error) ? Placed::DestinationExists : Placed::Failed;
    }
    // A read-only destination that the user agreed to replace: the attribute would make
    // the move fail. It is cleared just before, and put back if the move fails anyway.
    const DWORD attributes = ::GetFileAttributesW(to.c_str());
    const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES &&
                          (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                          (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly) {
        ::SetFileAttributesW(to.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    if (::MoveFileExW(from.c_str(), to.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return Placed::Done;
    }
    const DWORD error = ::GetLastError();
    if (readOnly) ::SetFileAttributesW(to.c_str(), attributes);
    SetErrno(error);
    return Placed::Failed;
}

void SyncFolderOf(const std::string&) {
    // MOVEFILE_WRITE_THROUGH already made the move durable.
}

}  // namespace outfiles
