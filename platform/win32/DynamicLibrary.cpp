// Win32 dynamic libraries: LoadLibraryW, GetProcAddress, FreeLibrary.
#include "platform/DynamicLibrary.h"

#include <utility>

#include "platform/win32/WideText.h"
// (after our headers)
#include "platform/win32/SystemHeaders.h"

namespace platform {

DynamicLibrary::~DynamicLibrary() {
    Free();
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        Free();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

DynamicLibrary DynamicLibrary::Load(const std::string& name) {
    // A plain name goes through the system's search (the program's own folder first); a
    // name with a path is loaded from that file. The system would pop up a box for a
    // damaged file: the caller reports failures itself.
    if (name.empty()) return DynamicLibrary();
    const UINT previous = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = ::LoadLibraryW(Utf16(name).c_str());
    ::SetErrorMode(previous);
    return DynamicLibrary(reinterpret_cast<void*>(module));
}

void* DynamicLibrary::Symbol(const char* name) const {
    if (handle_ == nullptr || name == nullptr) return nullptr;
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void DynamicLibrary::Free() {
    if (handle_ != nullptr) ::FreeLibrary(static_cast<HMODULE>(std::exchange(handle_, nullptr)));
}

}  // namespace platform
