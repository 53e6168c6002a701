/*
 * Loads the gogo encoder library once and shares it by reference count. InitGogoDefs tries the
 * plain name first, then the path in a per-user registry value. It binds the nine classic entry
 * points into the globals here, and the nine instance entry points all or none. While the library
 * is loaded, a later call only raises the count; DeallocateGogoDLL lowers it and frees the library
 * on the last reference. The first InitGogoDefs also creates a static whose destructor runs
 * ShutdownGogoDefs at process end.
 */
#include "binding/Gogodefs.h"

#include <optional>
#include <utility>

#include "platform/Registry.h"

namespace binding {

PMPGE_initializeWork MPGE_initializeWork = nullptr;
PMPGE_setConfigure MPGE_setConfigure = nullptr;
PMPGE_getConfigure MPGE_getConfigure = nullptr;
PMPGE_detectConfigure MPGE_detectConfigure = nullptr;
PMPGE_processFrame MPGE_processFrame = nullptr;
PMPGE_closeCoder MPGE_closeCoder = nullptr;
PMPGE_endCoder MPGE_endCoder = nullptr;
PMPGE_getUnitStates MPGE_getUnitStates = nullptr;
PMPGE_getVersion MPGE_getVersion = nullptr;

PMPGE_createInstance MPGE_createInstance = nullptr;
PMPGE_destroyInstance MPGE_destroyInstance = nullptr;
PMPGE_initializeWorkEx MPGE_initializeWorkEx = nullptr;
PMPGE_setConfigureEx MPGE_setConfigureEx = nullptr;
PMPGE_getConfigureEx MPGE_getConfigureEx = nullptr;
PMPGE_detectConfigureEx MPGE_detectConfigureEx = nullptr;
PMPGE_processFrameEx MPGE_processFrameEx = nullptr;
PMPGE_closeCoderEx MPGE_closeCoderEx = nullptr;
PMPGE_endCoderEx MPGE_endCoderEx = nullptr;
bool GogoDLLHasInstances = false;

std::string GogoDLLPath;
platform::DynamicLibrary GogoDLLHandle;
int32_t GogoDLLRefCount = 0;
#if defined(_WIN32)
std::string GogoDLLName = "GOGO.DLL";
#else
std::string GogoDLLName = "libgogo.so";
#endif

namespace {

// The unit's shut-down runs when this object is destroyed at process end. It is created
// on the first InitGogoDefs, so it outlives every component constructed after that point
// (static objects are destroyed in the reverse order of their construction).
struct UnitShutdown {
    ~UnitShutdown() { ShutdownGogoDefs(); }
};

void StartUnit() {
    static UnitShutdown shutdown;
}

template <typename F>
F Bind(const platform::DynamicLibrary& lib, const char* name) {
    return reinterpret_cast<F>(lib.Symbol(name));
}

void ClearInstances() {
    MPGE_createInstance = nullptr;
    MPGE_destroyInstance = nullptr;
    MPGE_initializeWorkEx = nullptr;
    MPGE_setConfigureEx = nullptr;
    MPGE_getConfigureEx = nullptr;
    MPGE_detectConfigureEx = nullptr;
    MPGE_processFrameEx = nullptr;
    MPGE_closeCoderEx = nullptr;
    MPGE_endCoderEx = nullptr;
    GogoDLLHasInstances = false;
}

// Binds the extended interface, all or none.
void BindInstances(const platform::DynamicLibrary& lib) {
    MPGE_createInstance = Bind<PMPGE_createInstance>(lib, "MPGE_createInstance");
    MPGE_destroyInstance = Bind<PMPGE_destroyInstance>(lib, "MPGE_destroyInstance");
    MPGE_initializeWorkEx = Bind<PMPGE_initializeWorkEx>(lib, "MPGE_initializeWorkEx");
    MPGE_setConfigureEx = Bind<PMPGE_setConfigureEx>(lib, "MPGE_setConfigureEx");
    MPGE_getConfigureEx = Bind<PMPGE_getConfigureEx>(lib, "MPGE_getConfigureEx");
    MPGE_detectConfigureEx = Bind<PMPGE_detectConfigureEx>(lib, "MPGE_detectConfigureEx");
    MPGE_processFrameEx = Bind<PMPGE_processFrameEx>(lib, "MPGE_processFrameEx");
    MPGE_closeCoderEx = Bind<PMPGE_closeCoderEx>(lib, "MPGE_closeCoderEx");
    MPGE_endCoderEx = Bind<PMPGE_endCoderEx>(lib, "MPGE_endCoderEx");
    GogoDLLHasInstances = MPGE_createInstance && MPGE_destroyInstance && MPGE_initializeWorkEx &&
                          MPGE_setConfigureEx && MPGE_getConfigureEx && MPGE_detectConfigureEx &&
                          MPGE_processFrameEx && MPGE_closeCoderEx && MPGE_endCoderEx;
    // Clearing also drops the ones that did bind, so a library with eight of the nine counts as
    // having none.
    if (!GogoDLLHasInstances) ClearInstances();
}

}  // namespace

bool InitGogoDefs() {
    // Runs before the count check, so even a first call whose load fails registers the shutdown at
    // process end.
    StartUnit();
    // Already bound: only the count rises, and the handle and pointers stay as they are.
    if (GogoDLLRefCount > 0) {
        ++GogoDLLRefCount;
        return true;
    }
    // Cleared before the search, so a failed attempt leaves it empty. `path` stays empty when the
    // plain name loads, so GogoDLLPath only ever holds a registry path.
    GogoDLLPath.clear();
    std::string path;

    platform::DynamicLibrary lib = platform::DynamicLibrary::Load(GogoDLLName);
    if (!lib.IsLoaded()) {
        if (std::optional<platform::RegistryKey> key =
                platform::RegistryKey::OpenCurrentUser(kGogoRegistryKey)) {
            // A value of another type raises here and leaves everything as it was.
            path = key->ReadString(kGogoRegistryValue);
        }
        // An absent key or an empty value skips the second load, and the call returns false below.
        if (!path.empty()) lib = platform::DynamicLibrary::Load(path);
    }
    if (!lib.IsLoaded()) return false;

    // All nine are looked up before any is tested.
    MPGE_initializeWork = Bind<PMPGE_initializeWork>(lib, "MPGE_initializeWork");
    MPGE_setConfigure = Bind<PMPGE_setConfigure>(lib, "MPGE_setConfigure");
    MPGE_getConfigure = Bind<PMPGE_getConfigure>(lib, "MPGE_getConfigure");
    MPGE_detectConfigure = Bind<PMPGE_detectConfigure>(lib, "MPGE_detectConfigure");
    MPGE_processFrame = Bind<PMPGE_processFrame>(lib, "MPGE_processFrame");
    MPGE_closeCoder = Bind<PMPGE_closeCoder>(lib, "MPGE_closeCoder");
    MPGE_endCoder = Bind<PMPGE_endCoder>(lib, "MPGE_endCoder");
    MPGE_getUnitStates = Bind<PMPGE_getUnitStates>(lib, "MPGE_getUnitStates");
    MPGE_getVersion = Bind<PMPGE_getVersion>(lib, "MPGE_getVersion");

    // Missing any one of the nine fails the whole bind, even when the library loaded.
    if (MPGE_initializeWork && MPGE_setConfigure && MPGE_getConfigure && MPGE_detectConfigure &&
        MPGE_processFrame && MPGE_closeCoder && MPGE_endCoder && MPGE_getUnitStates &&
        MPGE_getVersion) {
        BindInstances(lib);
        // Moving the handle into the global keeps the library loaded after `lib` goes out of scope
        // at return.
        GogoDLLHandle = std::move(lib);
        GogoDLLRefCount = 1;
        GogoDLLPath = path;
        return true;
    }
    // Only the extended set is cleared on this path; the classic pointers keep what Bind just
    // returned for them.
    lib.Free();
    GogoDLLHandle.Free();
    GogoDLLRefCount = 0;
    ClearInstances();
    return false;
}

void DeallocateGogoDLL() {
    // Only the last reference frees the library: a count of 1 frees it and ends at 0. At 0 or
    // below nothing is freed and the count still drops, for example 0 becomes -1.
    if (GogoDLLRefCount == 1) {
        if (GogoDLLHandle.IsLoaded()) GogoDLLHandle.Free();
        GogoDLLHasInstances = false;
    }
    --GogoDLLRefCount;
}

void ShutdownGogoDefs() {
    // Forcing the count to 1 sends the next call down the freeing branch. For example, with 3
    // references still held the library is freed and the count ends at 0.
    GogoDLLRefCount = 1;
    DeallocateGogoDLL();
    GogoDLLPath.clear();
}

}  // namespace binding
