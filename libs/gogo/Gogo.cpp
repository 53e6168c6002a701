// The C entry points of libgogo: the nine classic ones over the default instance, and the
// extended ones over instances made by MPGE_createInstance. Each instance serialises the
// calls on it with a lock of its own; every C++ exception becomes a status.
#include <lame/lame.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "gogo.h"
#include "libs/gogo/CpuFeatures.h"
#include "libs/gogo/GogoEncoder.h"
#include "libs/gogo/GogoTestHooks.h"
#include "libs/gogo/OutputFile.h"
#if defined(_WIN32)
#include "libs/nativefile/NativeFile.h"
#endif

namespace {

// One encoder with its settings: the default instance of the classic entry points, or
// one made by MPGE_createInstance.
struct Instance {
    std::mutex lock;
    std::unique_ptr<gogo::GogoEncoder> encoder;  // null until initialised, and after the end
};

Instance g_default;

// The live instances by handle. A handle is a serial number, never reused, so that a
// handle of a destroyed instance never reaches a newer one. Callers hold a reference
// while they run, so destroying an instance never frees it under a running call.
std::mutex g_instancesLock;
std::unordered_map<uintptr_t, std::shared_ptr<Instance>> g_instances;
uintptr_t g_lastHandle = 0;

// Set while this thread is inside the library, so that a memory-input function calling
// back into it gets GOGO_ERR_BUSY instead of a deadlock.
thread_local bool t_inside = false;

template <class Body>
MPGE_STATUS Guarded(Instance& instance, Body body) noexcept {
    if (t_inside) return GOGO_ERR_BUSY;
    try {
        std::lock_guard<std::mutex> hold(instance.lock);
        t_inside = true;
        struct Leave {
            ~Leave() { t_inside = false; }
        } leave;
        return body(instance);
    } catch (const std::bad_alloc&) {
        return GOGO_ERR_OUT_OF_MEMORY;
    } catch (...) {
        return GOGO_ERR_INTERNAL;
    }
}

std::shared_ptr<Instance> Find(MPGE_INSTANCE handle) {
    std::lock_guard<std::mutex> hold(g_instancesLock);
    const auto found = g_instances.find(reinterpret_cast<uintptr_t>(handle));
    return found == g_instances.end() ? nullptr : found->second;
}

template <class Body>
MPGE_STATUS GuardedHandle(MPGE_INSTANCE handle, Body body) noexcept {
    if (t_inside) return GOGO_ERR_BUSY;
    std::shared_ptr<Instance> instance;
    try {
        instance = Find(handle);
    } catch (...) {
        return GOGO_ERR_INTERNAL;
    }
    if (!instance) return GOGO_ERR_INSTANCE;
    return Guarded(*instance, body);
}

// The operations, each on one instance whose lock the caller holds.

MPGE_STATUS InitializeWork(Instance& i) {
    if (i.encoder && i.encoder->StepsRunning()) return GOGO_ERR_BUSY;
    i.encoder.reset();
    i.encoder = std::make_unique<gogo::GogoEncoder>();
    return GOGO_OK;
}

MPGE_STATUS SetConfigure(Instance& i, int32_t code, intptr_t value1, intptr_t value2) {
    if (!i.encoder) return GOGO_ERR_NOT_READY;
    return i.encoder->SetConfigure(code, value1, value2);
}

MPGE_STATUS GetConfigure(Instance& i, int32_t code, void* out) {
    if (!i.encoder) return GOGO_ERR_NOT_READY;
    return i.encoder->GetConfigure(code, out);
}

MPGE_STATUS DetectConfigure(Instance& i) {
    if (!i.encoder) return GOGO_ERR_NOT_READY;
    return i.encoder->DetectConfigure();
}

MPGE_STATUS ProcessFrame(Instance& i) {
    if (!i.encoder) return GOGO_ERR_NOT_READY;
    return i.encoder->ProcessFrame();
}

MPGE_STATUS CloseCoder(Instance& i) {
    if (i.encoder) i.encoder->Close();
    return GOGO_OK;
}

MPGE_STATUS EndCoder(Instance& i) {
    i.encoder.reset();
    return GOGO_OK;
}

}  // namespace

extern "C" {

GOGO_API MPGE_STATUS MPGE_initializeWork(void) {
    return Guarded(g_default, InitializeWork);
}

GOGO_API MPGE_STATUS MPGE_setConfigure(int32_t code, intptr_t value1, intptr_t value2) {
    return Guarded(g_default, [=](Instance& i) {
#if defined(_WIN32)
        // The classic interface takes its paths in the ANSI code page, as its callers
        // have always given them; the library works in UTF-8 (the form of the extended
        // interface). The path is copied during the call either way.
        const bool path =
            (code == MC_INPUTFILE && value1 == MC_INPDEV_FILE) || code == MC_OUTPUTFILE;
        if (path && value2 != 0) {
            const std::string utf8 =
                nativefile::Utf8FromCodePage(reinterpret_cast<const char*>(value2));
            return SetConfigure(i, code, value1, reinterpret_cast<intptr_t>(utf8.c_str()));
        }
#endif
        return SetConfigure(i, code, value1, value2);
    });
}

GOGO_API MPGE_STATUS MPGE_getConfigure(int32_t code, void* out) {
    return Guarded(g_default, [=](Instance& i) { return GetConfigure(i, code, out); });
}

GOGO_API MPGE_STATUS MPGE_detectConfigure(void) {
    return Guarded(g_default, DetectConfigure);
}

GOGO_API MPGE_STATUS MPGE_processFrame(void) {
    return Guarded(g_default, ProcessFrame);
}

GOGO_API MPGE_STATUS MPGE_closeCoder(void) {
    return Guarded(g_default, CloseCoder);
}

GOGO_API MPGE_STATUS MPGE_endCoder(void) {
    return Guarded(g_default, EndCoder);
}

GOGO_API MPGE_STATUS MPGE_getUnitStates(uint32_t* unit) {
    if (unit == nullptr) return GOGO_ERR_BAD_VALUE;
    *unit = gogo::CpuFeatures::UnitBits();
    return GOGO_OK;
}

GOGO_API MPGE_STATUS MPGE_getVersion(uint32_t* code, char* text) {
    if (code == nullptr || text == nullptr) return GOGO_ERR_BAD_VALUE;
    *code = GOGO_VERSION_CODE;
    const char* lame = get_lame_version();
    std::snprintf(text, 512, "libgogo 1.0 (LAME %s)", lame ? lame : "?");
    return GOGO_OK;
}

GOGO_API MPGE_STATUS MPGE_createInstance(MPGE_INSTANCE* instance) {
    if (instance == nullptr) return GOGO_ERR_BAD_VALUE;
    if (t_inside) return GOGO_ERR_BUSY;
    try {
        auto made = std::make_shared<Instance>();
        made->encoder = std::make_unique<gogo::GogoEncoder>();
        std::lock_guard<std::mutex> hold(g_instancesLock);
        const uintptr_t handle = ++g_lastHandle;
        g_instances.emplace(handle, std::move(made));
        *instance = reinterpret_cast<MPGE_INSTANCE>(handle);
        return GOGO_OK;
    } catch (const std::bad_alloc&) {
        return GOGO_ERR_OUT_OF_MEMORY;
    } catch (...) {
        return GOGO_ERR_INTERNAL;
    }
}

GOGO_API MPGE_STATUS MPGE_destroyInstance(MPGE_INSTANCE instance) {
    if (t_inside) return GOGO_ERR_BUSY;
    std::shared_ptr<Instance> gone;
    try {
        std::lock_guard<std::mutex> hold(g_instancesLock);
        const auto found = g_instances.find(reinterpret_cast<uintptr_t>(instance));
        if (found == g_instances.end()) return GOGO_ERR_INSTANCE;
        gone = std::move(found->second);
        g_instances.erase(found);
    } catch (...) {
        return GOGO_ERR_INTERNAL;
    }
    // Waits for a call running on it elsewhere; the last reference frees it.
    return Guarded(*gone, EndCoder);
}

GOGO_API MPGE_STATUS MPGE_initializeWorkEx(MPGE_INSTANCE instance) {
    return GuardedHandle(instance, InitializeWork);
}

GOGO_API MPGE_STATUS MPGE_setConfigureEx(MPGE_INSTANCE instance, int32_t code, intptr_t value1,
                                         intptr_t value2) {
    return GuardedHandle(instance,
                         [=](Instance& i) { return SetConfigure(i, code, value1, value2); });
}

GOGO_API MPGE_STATUS MPGE_getConfigureEx(MPGE_INSTANCE instance, int32_t code, void* out) {
    return GuardedHandle(instance, [=](Instance& i) { return GetConfigure(i, code, out); });
}

GOGO_API MPGE_STATUS MPGE_detectConfigureEx(MPGE_INSTANCE instance) {
    return GuardedHandle(instance, DetectConfigure);
}

GOGO_API MPGE_STATUS MPGE_processFrameEx(MPGE_INSTANCE instance) {
    return GuardedHandle(instance, ProcessFrame);
}

GOGO_API MPGE_STATUS MPGE_closeCoderEx(MPGE_INSTANCE instance) {
    return GuardedHandle(instance, CloseCoder);
}

GOGO_API MPGE_STATUS MPGE_endCoderEx(MPGE_INSTANCE instance) {
    return GuardedHandle(instance, EndCoder);
}

GOGO_API void gogo_testFailWritesAfter(int64_t bytes) {
    gogo::OutputFile::failAfterBytes.store(bytes < 0 ? -1 : bytes);
}

}  // extern "C"
