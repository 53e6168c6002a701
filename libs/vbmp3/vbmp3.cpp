// The C entry points of libvbmp3: the classic operations over the default instance, and
// the extended ones over instances made by DecoderCreateInstance. Each instance
// serialises the calls on it with a mutex of its own. No C++ exception leaves the
// library: each entry point turns one into its failure result.
#include "libs/vbmp3/vbmp3.h"

#include <memory>
#include <mutex>
#include <unordered_map>

#include "libs/vbmp3/Mp3Decoder.h"
#if defined(_WIN32)
#include "libs/nativefile/NativeFile.h"
#endif

namespace {

struct Instance {
    std::mutex lock;
    Mp3Decoder decoder;
};

Instance& DefaultInstance() {
    static Instance instance;
    return instance;
}

// The live instances by handle. A handle is a serial number, never reused, so that a
// handle of a destroyed instance never reaches a newer one. Callers hold a reference
// while they run, so destroying an instance never frees it under a running call.
struct Registry {
    std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<Instance>> instances;
    uintptr_t lastHandle = 0;
};

Registry& Instances() {
    static Registry registry;
    return registry;
}

template <typename F>
int32_t Guarded(Instance& instance, int32_t onFailure, F&& body) {
    try {
        std::lock_guard<std::mutex> lock(instance.lock);
        return body(instance.decoder);
    } catch (...) {
        return onFailure;
    }
}

template <typename F>
int32_t GuardedHandle(VBMP3_INSTANCE handle, int32_t onFailure, F&& body) {
    std::shared_ptr<Instance> instance;
    try {
        Registry& r = Instances();
        std::lock_guard<std::mutex> lock(r.lock);
        const auto found = r.instances.find(reinterpret_cast<uintptr_t>(handle));
        if (found == r.instances.end()) return onFailure;
        instance = found->second;
    } catch (...) {
        return onFailure;
    }
    return Guarded(*instance, onFailure, body);
}

// The operations, each on one decoder whose lock the caller holds.

int32_t Startup(Mp3Decoder& d) {
    d.Reset();
    return 1;
}

// A path of a classic operation: in the ANSI code page on Windows, as callers of the
// classic interface have always given it; the library works in UTF-8 (the extended
// operations' form), so it is converted here. Elsewhere the bytes as they are.
template <class Body>
auto WithClassicPath(const char* path, Body body) {
#if defined(_WIN32)
    if (path != nullptr) {
        const std::string utf8 = nativefile::Utf8FromCodePage(path);
        return body(utf8.c_str());
    }
#endif
    return body(path);
}

int32_t OpenInput(Mp3Decoder& d, const char* path, Mp3StreamInfo* info) {
    try {
        return d.Open(path, info) ? 1 : 0;
    } catch (...) {
        d.Close();
        throw;
    }
}

int32_t SetOptions(Mp3Decoder& d, const DecoderOptionBlock* options) {
    return options != nullptr && d.SetOptions(*options) ? 1 : 0;
}

int32_t CloseInput(Mp3Decoder& d) {
    d.Close();
    return 1;
}

int32_t BeginWavOutput(Mp3Decoder& d, const char* path) {
    return d.BeginWavOutput(path) ? 1 : 0;
}

int32_t SetWavOutputMode(Mp3Decoder& d, int32_t mode) {
    return d.SetWavOutputMode(mode) ? 1 : 0;
}

int32_t Poll(Mp3Decoder& d, int32_t* position) {
    try {
        return d.Poll(position) ? 1 : 0;
    } catch (...) {
        // A failure inside a poll ends the output as not completed.
        d.Close();
        throw;
    }
}

int32_t LastResult(Mp3Decoder& d) {
    return d.LastResult();
}

}  // namespace

extern "C" {

int32_t VBMP3_CALL DecoderStartup(void) {
    return Guarded(DefaultInstance(), 1, Startup);
}

int32_t VBMP3_CALL DecoderOpenInput(const char* path, Mp3StreamInfo* info) {
    return Guarded(DefaultInstance(), 0, [&](Mp3Decoder& d) {
        return WithClassicPath(path, [&](const char* p) { return OpenInput(d, p, info); });
    });
}

int32_t VBMP3_CALL DecoderSetOptions(const DecoderOptionBlock* options) {
    return Guarded(DefaultInstance(), 0, [&](Mp3Decoder& d) { return SetOptions(d, options); });
}

int32_t VBMP3_CALL DecoderCloseInput(void) {
    return Guarded(DefaultInstance(), 1, CloseInput);
}

int32_t VBMP3_CALL DecoderBeginWavOutput(const char* path) {
    return Guarded(DefaultInstance(), 0, [&](Mp3Decoder& d) {
        return WithClassicPath(path, [&](const char* p) { return BeginWavOutput(d, p); });
    });
}

int32_t VBMP3_CALL DecoderSetWavOutputMode(int32_t mode) {
    return Guarded(DefaultInstance(), 0, [&](Mp3Decoder& d) { return SetWavOutputMode(d, mode); });
}

int32_t VBMP3_CALL DecoderPoll(int32_t* position) {
    return Guarded(DefaultInstance(), 0, [&](Mp3Decoder& d) { return Poll(d, position); });
}

int32_t VBMP3_CALL DecoderLastResult(void) {
    return Guarded(DefaultInstance(), VBMP3_RESULT_NONE, LastResult);
}

VBMP3_INSTANCE VBMP3_CALL DecoderCreateInstance(void) {
    try {
        auto made = std::make_shared<Instance>();
        Registry& r = Instances();
        std::lock_guard<std::mutex> lock(r.lock);
        const uintptr_t handle = ++r.lastHandle;
        r.instances.emplace(handle, std::move(made));
        return reinterpret_cast<VBMP3_INSTANCE>(handle);
    } catch (...) {
        return nullptr;
    }
}

int32_t VBMP3_CALL DecoderDestroyInstance(VBMP3_INSTANCE instance) {
    std::shared_ptr<Instance> gone;
    try {
        Registry& r = Instances();
        std::lock_guard<std::mutex> lock(r.lock);
        const auto found = r.instances.find(reinterpret_cast<uintptr_t>(instance));
        if (found == r.instances.end()) return 0;
        gone = std::move(found->second);
        r.instances.erase(found);
    } catch (...) {
        return 0;
    }
    // Waits for a call running on it elsewhere; the last reference frees it.
    Guarded(*gone, 1, CloseInput);
    return 1;
}

int32_t VBMP3_CALL DecoderStartupEx(VBMP3_INSTANCE instance) {
    return GuardedHandle(instance, 0, Startup);
}

int32_t VBMP3_CALL DecoderOpenInputEx(VBMP3_INSTANCE instance, const char* path,
                                      Mp3StreamInfo* info) {
    if (info) {
        *info = Mp3StreamInfo{};
    }
    return GuardedHandle(instance, 0, [&](Mp3Decoder& d) { return OpenInput(d, path, info); });
}

int32_t VBMP3_CALL DecoderSetOptionsEx(VBMP3_INSTANCE instance, const DecoderOptionBlock* options) {
    return GuardedHandle(instance, 0, [&](Mp3Decoder& d) { return SetOptions(d, options); });
}

int32_t VBMP3_CALL DecoderCloseInputEx(VBMP3_INSTANCE instance) {
    return GuardedHandle(instance, 0, CloseInput);
}

int32_t VBMP3_CALL DecoderBeginWavOutputEx(VBMP3_INSTANCE instance, const char* path) {
    return GuardedHandle(instance, 0, [&](Mp3Decoder& d) { return BeginWavOutput(d, path); });
}

int32_t VBMP3_CALL DecoderPollEx(VBMP3_INSTANCE instance, int32_t* position) {
    return GuardedHandle(instance, 0, [&](Mp3Decoder& d) { return Poll(d, position); });
}

int32_t VBMP3_CALL DecoderLastResultEx(VBMP3_INSTANCE instance) {
    return GuardedHandle(instance, VBMP3_RESULT_NONE, LastResult);
}

int32_t VBMP3_CALL DecoderSetWavOutputModeEx(VBMP3_INSTANCE instance, int32_t mode) {
    return GuardedHandle(instance, 0, [&](Mp3Decoder& d) { return SetWavOutputMode(d, mode); });
}

}  // extern "C"
