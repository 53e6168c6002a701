// Stand-in for libgogo in the tests: records every call, answers from a script.
// Built four times: libfakegogo.so with all nine entry points and the extended interface;
// libfakegogo_nover.so without MPGE_getVersion (FAKE_GOGO_OMIT_GETVERSION);
// libfakegogo_noinst.so, a foreign library without the extended interface
// (FAKE_GOGO_OMIT_INSTANCES); libfakegogo_partinst.so, whose extended interface lacks
// MPGE_endCoderEx (FAKE_GOGO_OMIT_ENDCODEREX).

#if defined(_WIN32)
#include <windows.h>
#else
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "libs/gogo/gogo.h"
#include "tests/encoder/FakeGogo.h"

namespace fakegogo {
namespace {

// Each memory-mode frame step asks the input callback for exactly this many bytes, so the amount
// pulled always grows in whole frames; a test waiting for 4608 * 2 bytes is waiting for two frame
// steps.
constexpr std::int32_t kMemoryFrameBytes = 4608;  // 1152 stereo 16-bit samples

// One encoder: the classic one (0) or an instance.
struct Encoder {
    std::size_t next = 0;  // place in the frame script
    // Set by a memory-input set-up (code 1 with value1 2) and cleared by initializeWork; while
    // true, frame steps pull input through proc and ignore the frame script.
    bool memory = false;
    MPGE_INPUT_PROC proc = nullptr;
    // Bytes that this encoder's frame steps accepted, in order; MemoryDataOf returns them.
    std::vector<std::uint8_t> pulled;
};

// All fake-library state, shared by every entry point and every test helper and guarded by lock;
// map entry 0 is the classic encoder, and instances get numbers from 1 up.
struct State {
    std::mutex lock;
    std::vector<Call> log;
    std::map<std::uintptr_t, Encoder> encoders{{0, Encoder{}}};
    // Reset leaves this alone, so a number once handed out is not given again within the process.
    std::uintptr_t lastInstance = 0;
    std::int32_t createStatus = 0;
    // framesRunning counts the frame steps in progress across threads, and mostFramesAtOnce keeps
    // its peak; a peak of 2 shows two encoders inside processFrame at the same time.
    std::int32_t framesRunning = 0;
    std::int32_t mostFramesAtOnce = 0;
    std::uint32_t versionCode = 0;
    std::string versionText = "fake";
    std::int32_t versionStatus = 0;
    std::uint32_t units = 0x2E;
    std::int32_t unitStatus = 0;
    std::int32_t initStatus = 0;
    std::int32_t detectStatus = 0;
    // Written out for getConfigure with code 15.
    std::int32_t allFrames = 1000;
    // Scripted status for each frame step, read separately by each encoder through Encoder::next;
    // once an encoder runs past the end, each further step returns after. The tests use after 0 to
    // keep file encodes running and 1 to end them.
    std::vector<std::int32_t> frames;
    std::int32_t after = 1;
    std::int32_t delayUs = 0;
    std::vector<std::uint8_t> pulled;  // by every encoder, in order
    // Counts frame steps that reached a live encoder, in either mode.
    std::int32_t frameCalls = 0;
};

// A function-local static, so the state exists before the first entry point uses it, whichever
// thread calls first.
State& S() {
    static State s;
    return s;
}

// Reads the x87 control word on x86 targets, so tests can see the floating-point setting of the
// thread that runs frame steps; other targets return a fixed value.
std::uint16_t FpuWord() {
#if defined(__i386__) || defined(__x86_64__)
    std::uint16_t word = 0;
    asm volatile("fnstcw %0" : "=m"(word));
    return word;
#else
    return 0x037F;
#endif
}

// Calls on the same thread get the same tag; the tests compare tags to tell which thread made each
// call.
std::uint64_t Tag() {
    return std::hash<std::thread::id>()(std::this_thread::get_id());
}

// The tag is taken from the calling thread before the lock, so the log order is the order in which
// callers took the lock.
void Record(Call c) {
    c.threadTag = Tag();
    std::lock_guard g(S().lock);
    S().log.push_back(std::move(c));
}

// With fpu set it also captures the FPU word and the thread's priority (Windows priority, or
// scheduling policy and nice value elsewhere); the frame, close and end steps ask for this.
void RecordPlain(const char* name, std::uintptr_t instance, bool fpu = false) {
    Call c;
    c.name = name;
    c.instance = instance;
    if (fpu) {
        c.fpuWord = FpuWord();
#if defined(_WIN32)
        c.windowsPriority = ::GetThreadPriority(::GetCurrentThread());
#else
        c.schedPolicy = ::sched_getscheduler(0);
        c.nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
#endif
    }
    Record(std::move(c));
}

}  // namespace

// Restores every scripted answer and clears the log and pulled data; encoder entries, including
// instances not yet destroyed, stay in the map with fresh fields, and lastInstance keeps counting.
void Reset() {
    State& s = S();
    std::lock_guard g(s.lock);
    s.log.clear();
    s.versionCode = 0;
    s.versionText = "fake";
    s.versionStatus = 0;
    s.units = 0x2E;
    s.unitStatus = 0;
    s.initStatus = 0;
    s.detectStatus = 0;
    s.allFrames = 1000;
    s.frames.clear();
    s.after = 1;
    s.delayUs = 0;
    for (auto& [number, encoder] : s.encoders) encoder = Encoder{};
    s.createStatus = 0;
    s.framesRunning = 0;
    s.mostFramesAtOnce = 0;
    s.pulled.clear();
    s.frameCalls = 0;
}

// Returns a copy taken under the lock, so callers can scan it while workers go on recording.
std::vector<Call> Log() {
    std::lock_guard g(S().lock);
    return S().log;
}

void ClearLog() {
    std::lock_guard g(S().lock);
    S().log.clear();
}

// One entry per setConfigure call in log order: code, value1, value2.
std::vector<std::vector<std::intptr_t>> SettingCodes() {
    std::vector<std::vector<std::intptr_t>> out;
    for (const Call& c : Log())
        if (c.name == "setConfigure") out.push_back({c.code, c.value1, c.value2});
    return out;
}

std::uint64_t CurrentThreadTag() {
    return Tag();
}

void SetVersion(std::uint32_t code, const std::string& text, std::int32_t status) {
    std::lock_guard g(S().lock);
    S().versionCode = code;
    S().versionText = text;
    S().versionStatus = status;
}

void SetUnits(std::uint32_t bits, std::int32_t status) {
    std::lock_guard g(S().lock);
    S().units = bits;
    S().unitStatus = status;
}

void SetInitializeStatus(std::int32_t status) {
    std::lock_guard g(S().lock);
    S().initStatus = status;
}

void SetDetectStatus(std::int32_t status) {
    std::lock_guard g(S().lock);
    S().detectStatus = status;
}

void SetAllFrames(std::int32_t frames) {
    std::lock_guard g(S().lock);
    S().allFrames = frames;
}

// A new script restarts every encoder at its first entry, including an encoder in the middle of an
// encode.
void SetFrames(const std::vector<std::int32_t>& script, std::int32_t after) {
    std::lock_guard g(S().lock);
    S().frames = script;
    S().after = after;
    for (auto& [number, encoder] : S().encoders) encoder.next = 0;
}

void SetFrameDelayMicroseconds(std::int32_t us) {
    std::lock_guard g(S().lock);
    S().delayUs = us;
}

// Counts bytes across all encoders; the tests wait on it to know the frame steps have taken their
// writes.
std::int64_t MemoryBytesPulled() {
    std::lock_guard g(S().lock);
    return static_cast<std::int64_t>(S().pulled.size());
}

std::vector<std::uint8_t> MemoryData() {
    std::lock_guard g(S().lock);
    return S().pulled;
}

// Empty for a number not in the map, whether destroyed or never made.
std::vector<std::uint8_t> MemoryDataOf(std::uintptr_t instance) {
    std::lock_guard g(S().lock);
    const auto found = S().encoders.find(instance);
    return found == S().encoders.end() ? std::vector<std::uint8_t>{} : found->second.pulled;
}

std::int32_t FrameCalls() {
    std::lock_guard g(S().lock);
    return S().frameCalls;
}

std::int32_t MostFramesAtOnce() {
    std::lock_guard g(S().lock);
    return S().mostFramesAtOnce;
}

// Subtracts the classic entry 0, so this counts instances made and not yet destroyed.
std::int32_t LiveInstances() {
    std::lock_guard g(S().lock);
    return static_cast<std::int32_t>(S().encoders.size()) - 1;
}

// A non-zero status makes each later createInstance fail with it until the status is set back to
// 0.
void SetCreateInstanceStatus(std::int32_t status) {
    std::lock_guard g(S().lock);
    S().createStatus = status;
}

}  // namespace fakegogo

using namespace fakegogo;

namespace {

constexpr MPGE_STATUS kNoInstance = 14;  // GOGO_ERR_INSTANCE

// An encoder is live while its number is in the map; destroyInstance removes it.
bool Live(std::uintptr_t instance) {
    std::lock_guard g(S().lock);
    return S().encoders.count(instance) != 0;
}

// The call is logged even for an unknown instance, which gets kNoInstance; a known one goes back
// to file mode.
MPGE_STATUS InitializeWork(std::uintptr_t instance) {
    RecordPlain("initializeWork", instance);
    std::lock_guard g(S().lock);
    const auto found = S().encoders.find(instance);
    if (found == S().encoders.end()) return kNoInstance;
    found->second.memory = false;
    found->second.proc = nullptr;
    return S().initStatus;
}

// Reads value2 by code: a C string for code 1 with value1 0 and for code 2; a memory input record
// for code 1 with value1 2, whose callback is stored on the encoder and whose fields are logged as
// comma-separated text; value1 bytes of text for codes 16 and 27. Other codes log only their
// numbers.
MPGE_STATUS SetConfigure(std::uintptr_t instance, int32_t code, intptr_t value1, intptr_t value2) {
    Call c;
    c.name = "setConfigure";
    c.instance = instance;
    c.code = code;
    c.value1 = value1;
    c.value2 = value2;
    if ((code == 1 && value1 == 0) || code == 2) {
        c.text = reinterpret_cast<const char*>(value2);
    } else if (code == 1 && value1 == 2) {
        const auto* rec = reinterpret_cast<const MPGE_MEMORY_INPUT*>(value2);
        c.text = std::to_string(rec->total_length) + "," + std::to_string(rec->bits_per_sample) +
                 "," + std::to_string(rec->samples_per_second) + "," +
                 std::to_string(rec->channels);
        std::lock_guard g(S().lock);
        const auto found = S().encoders.find(instance);
        if (found != S().encoders.end()) {
            found->second.memory = true;
            found->second.proc = rec->proc;
        }
    } else if (code == 16 || code == 27) {
        // Copies exactly value1 bytes, so the text need not end in a null.
        c.text.assign(reinterpret_cast<const char*>(value2), static_cast<std::size_t>(value1));
    }
    Record(std::move(c));
    // The call is recorded before liveness is checked, so a refused set-up still appears in the
    // log.
    return Live(instance) ? 0 : kNoInstance;
}

// Only code 15 writes to out, with the scripted frame count; other codes leave out untouched and
// still succeed.
MPGE_STATUS GetConfigure(std::uintptr_t instance, int32_t code, void* out) {
    Call c;
    c.name = "getConfigure";
    c.instance = instance;
    c.code = code;
    Record(std::move(c));
    std::lock_guard g(S().lock);
    if (S().encoders.count(instance) == 0) return kNoInstance;
    if (code == 15) *static_cast<int32_t*>(out) = S().allFrames;
    return 0;
}

// The scripted status is read under the lock, and any throw for kThrow happens after the lock is
// released.
MPGE_STATUS DetectConfigure(std::uintptr_t instance) {
    RecordPlain("detectConfigure", instance);
    std::int32_t status;
    {
        std::lock_guard g(S().lock);
        if (S().encoders.count(instance) == 0) return kNoInstance;
        status = S().detectStatus;
    }
    if (status == kThrow) throw std::runtime_error("detect failed");
    return status;
}

// One frame step. In memory mode it pulls one frame through the stored callback and returns 0, or
// 1 at end of input; in file mode it returns the encoder's next scripted status, throwing for
// kThrow.
MPGE_STATUS ProcessFrame(std::uintptr_t instance) {
    RecordPlain("processFrame", instance, true);
    std::int32_t delay;
    MPGE_INPUT_PROC proc = nullptr;
    std::int32_t r;
    {
        std::lock_guard g(S().lock);
        State& s = S();
        const auto found = s.encoders.find(instance);
        if (found == s.encoders.end()) return kNoInstance;
        Encoder& e = found->second;
        ++s.frameCalls;
        s.mostFramesAtOnce = std::max(s.mostFramesAtOnce, ++s.framesRunning);
        delay = s.delayUs;
        if (e.memory) {
            proc = e.proc;
            r = 0;
        } else {
            // With frames {0, 0} and after 1, this encoder's steps return 0, then 0, then 1 on
            // every later step.
            r = e.next < s.frames.size() ? s.frames[e.next++] : s.after;
        }
    }
    // Lowers framesRunning on every way out of the step, including early returns and throws, so
    // the overlap count stays exact.
    struct Leave {
        ~Leave() {
            std::lock_guard g(S().lock);
            --S().framesRunning;
        }
    } leave;
    // Sleeps outside the lock so that other encoders' steps can run meanwhile; a longer delay
    // widens the window in which two steps overlap.
    if (delay > 0) std::this_thread::sleep_for(std::chrono::microseconds(delay));
    if (proc != nullptr) {
        std::vector<std::uint8_t> buf(kMemoryFrameBytes, 0xAA);
        const int32_t more = proc(buf.data(), kMemoryFrameBytes);
        // A non-zero callback answer ends the input: the step returns 1 and keeps nothing from
        // this buffer.
        if (more != 0) return 1;
        std::lock_guard g(S().lock);
        // The lookup is repeated because the instance may have been destroyed while the callback
        // ran; the shared record still gets the bytes.
        S().pulled.insert(S().pulled.end(), buf.begin(), buf.end());
        const auto found = S().encoders.find(instance);
        if (found != S().encoders.end()) {
            found->second.pulled.insert(found->second.pulled.end(), buf.begin(), buf.end());
        }
        return 0;
    }
    if (r == kThrow) throw std::runtime_error("frame failed");
    return r;
}

// Logged with FPU and priority data; returns kNoInstance once the instance is gone.
MPGE_STATUS CloseCoder(std::uintptr_t instance) {
    RecordPlain("closeCoder", instance, true);
    return Live(instance) ? 0 : kNoInstance;
}

MPGE_STATUS EndCoder(std::uintptr_t instance) {
    RecordPlain("endCoder", instance, true);
    return Live(instance) ? 0 : kNoInstance;
}

// A handle is just the number that createInstance gave out.
[[maybe_unused]] std::uintptr_t Number(MPGE_INSTANCE instance) {
    return reinterpret_cast<std::uintptr_t>(instance);
}

}  // namespace

extern "C" {

// The classic entry points all act on encoder 0.
MPGE_STATUS MPGE_initializeWork(void) {
    return InitializeWork(0);
}

MPGE_STATUS MPGE_setConfigure(int32_t code, intptr_t value1, intptr_t value2) {
    return SetConfigure(0, code, value1, value2);
}

MPGE_STATUS MPGE_getConfigure(int32_t code, void* out) {
    return GetConfigure(0, code, out);
}

MPGE_STATUS MPGE_detectConfigure(void) {
    return DetectConfigure(0);
}

MPGE_STATUS MPGE_processFrame(void) {
    return ProcessFrame(0);
}

MPGE_STATUS MPGE_closeCoder(void) {
    return CloseCoder(0);
}

MPGE_STATUS MPGE_endCoder(void) {
    return EndCoder(0);
}

// Logged against encoder 0, as getVersion is.
MPGE_STATUS MPGE_getUnitStates(uint32_t* unit) {
    RecordPlain("getUnitStates", 0);
    std::lock_guard g(S().lock);
    *unit = S().units;
    return S().unitStatus;
}

#ifndef FAKE_GOGO_OMIT_GETVERSION
MPGE_STATUS MPGE_getVersion(uint32_t* code, char* text) {
    RecordPlain("getVersion", 0);
    std::lock_guard g(S().lock);
    *code = S().versionCode;
    // Writes at most 511 characters plus the terminator, so the caller's buffer must hold 512
    // bytes.
    std::snprintf(text, 512, "%s", S().versionText.c_str());
    return S().versionStatus;
}
#endif

#ifndef FAKE_GOGO_OMIT_INSTANCES
// A scripted failure returns before any number is given, so a failed create logs nothing and adds
// no entry.
MPGE_STATUS MPGE_createInstance(MPGE_INSTANCE* instance) {
    std::uintptr_t made = 0;
    {
        std::lock_guard g(S().lock);
        if (S().createStatus != 0) return S().createStatus;
        made = ++S().lastInstance;
        S().encoders[made] = Encoder{};
    }
    RecordPlain("createInstance", made);
    *instance = reinterpret_cast<MPGE_INSTANCE>(made);
    return 0;
}

// Logs first, then removes the entry; destroying the same number a second time returns
// kNoInstance.
MPGE_STATUS MPGE_destroyInstance(MPGE_INSTANCE instance) {
    RecordPlain("destroyInstance", Number(instance));
    std::lock_guard g(S().lock);
    return S().encoders.erase(Number(instance)) != 0 ? 0 : kNoInstance;
}

MPGE_STATUS MPGE_initializeWorkEx(MPGE_INSTANCE instance) {
    return InitializeWork(Number(instance));
}

MPGE_STATUS MPGE_setConfigureEx(MPGE_INSTANCE instance, int32_t code, intptr_t value1,
                                intptr_t value2) {
    return SetConfigure(Number(instance), code, value1, value2);
}

MPGE_STATUS MPGE_getConfigureEx(MPGE_INSTANCE instance, int32_t code, void* out) {
    return GetConfigure(Number(instance), code, out);
}

MPGE_STATUS MPGE_detectConfigureEx(MPGE_INSTANCE instance) {
    return DetectConfigure(Number(instance));
}

MPGE_STATUS MPGE_processFrameEx(MPGE_INSTANCE instance) {
    return ProcessFrame(Number(instance));
}

MPGE_STATUS MPGE_closeCoderEx(MPGE_INSTANCE instance) {
    return CloseCoder(Number(instance));
}

#ifndef FAKE_GOGO_OMIT_ENDCODEREX
MPGE_STATUS MPGE_endCoderEx(MPGE_INSTANCE instance) {
    return EndCoder(Number(instance));
}
#endif
#endif

}  // extern "C"
