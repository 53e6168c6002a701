// Win32 message queues and message-only windows: the system's own. A thread id is the
// system's thread id, a window handle the system's HWND.
#include "platform/Messages.h"

#include "platform/win32/SystemHeaders.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace platform {
namespace {

constexpr const wchar_t* kWindowClass = L"TovanekHiddenWindow";

// The procedures of the live windows. A window's entry goes when it is destroyed; a call
// in progress keeps its procedure alive through its own reference.
class Procedures {
  public:
    static Procedures& Get() {
        static Procedures* procedures = new Procedures;  // outlives thread-exit code
        return *procedures;
    }
    void Add(HWND hwnd, std::shared_ptr<WindowProc> proc) {
        std::lock_guard lock(mutex_);
        procs_[hwnd] = std::move(proc);
    }
    std::shared_ptr<WindowProc> Find(HWND hwnd) {
        std::lock_guard lock(mutex_);
        auto it = procs_.find(hwnd);
        return it == procs_.end() ? nullptr : it->second;
    }
    void Remove(HWND hwnd) {
        std::shared_ptr<WindowProc> proc;  // released after the lock
        std::lock_guard lock(mutex_);
        auto it = procs_.find(hwnd);
        if (it == procs_.end()) return;
        proc = std::move(it->second);
        procs_.erase(it);
    }

  private:
    std::mutex mutex_;
    std::unordered_map<HWND, std::shared_ptr<WindowProc>> procs_;
};

LRESULT CALLBACK HiddenWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The system's own creation and destruction messages stay with the system; every
    // other message goes to the procedure while the window has one.
    if (message == WM_NCDESTROY) Procedures::Get().Remove(hwnd);
    if (message != WM_DESTROY && message != WM_NCDESTROY) {
        if (auto proc = Procedures::Get().Find(hwnd); proc && *proc)
            return (*proc)(message, static_cast<WParam>(wParam), static_cast<LParam>(lParam));
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

ATOM RegisterHiddenClass() {
    static const ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &HiddenWindowProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = kWindowClass;
        return ::RegisterClassExW(&wc);
    }();
    return atom;
}

// Makes sure the calling thread has its message queue (the system creates it on the
// first call that needs one).
void EnsureQueue() {
    thread_local bool made = false;
    if (made) return;
    MSG msg;
    ::PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    made = true;
}

}  // namespace

ThreadId CurrentThreadId() {
    EnsureQueue();
    return ::GetCurrentThreadId();
}

bool PostThreadMessage(ThreadId id, std::uint32_t message, WParam wParam, LParam lParam) {
    if (id == 0 || id > 0xFFFFFFFFull) return false;
    return ::PostThreadMessageW(static_cast<DWORD>(id), message, static_cast<WPARAM>(wParam),
                                static_cast<LPARAM>(lParam)) != FALSE;
}

bool PostMessage(HWnd hwnd, std::uint32_t message, WParam wParam, LParam lParam) {
    if (hwnd == 0) return false;
    return ::PostMessageW(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(hwnd)), message,
                          static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam)) != FALSE;
}

void PostQuitMessage(int exitCode) {
    EnsureQueue();
    ::PostQuitMessage(exitCode);
}

bool PeekMessage(Msg& out, bool remove) {
    EnsureQueue();
    MSG msg;
    if (!::PeekMessageW(&msg, nullptr, 0, 0, remove ? PM_REMOVE : PM_NOREMOVE)) return false;
    out.hwnd = reinterpret_cast<std::uintptr_t>(msg.hwnd);
    out.message = msg.message;
    out.wParam = static_cast<WParam>(msg.wParam);
    out.lParam = static_cast<LParam>(msg.lParam);
    return true;
}

bool GetMessage(Msg& out) {
    while (!PeekMessage(out, true)) WaitMessage();
    return out.message != WM_QUIT;
}

void WaitMessage() {
    while (!WaitMessageFor(std::chrono::milliseconds(-1))) {
    }
}

bool WaitMessageFor(std::chrono::milliseconds timeout) {
    EnsureQueue();
    const bool forever = timeout.count() < 0;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        MSG msg;
        if (::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) return true;
        DWORD waitMs = INFINITE;
        if (!forever) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            waitMs = static_cast<DWORD>(left.count());
        }
        // Sleeps in the kernel until input is waiting; MWMO_INPUTAVAILABLE also wakes for
        // messages that were already queued but not yet looked at.
        const DWORD r =
            ::MsgWaitForMultipleObjectsEx(0, nullptr, waitMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (r == WAIT_TIMEOUT) {
            if (::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) return true;
            return false;
        }
        if (r == WAIT_FAILED) return false;
    }
}

int QueueWakeHandle() {
    // Windows has no descriptor for a thread's queue: a renderer waits on it with
    // MsgWaitForMultipleObjects(Ex) instead.
    return -1;
}

LResult DispatchMessage(const Msg& msg) {
    if (msg.hwnd == 0) return 0;
    const HWND hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(msg.hwnd));
    if (!::IsWindow(hwnd) || ::GetWindowThreadProcessId(hwnd, nullptr) != ::GetCurrentThreadId())
        return 0;
    MSG native{};
    native.hwnd = hwnd;
    native.message = msg.message;
    native.wParam = static_cast<WPARAM>(msg.wParam);
    native.lParam = static_cast<LPARAM>(msg.lParam);
    native.time = ::GetMessageTime();
    return ::DispatchMessageW(&native);
}

HWnd AllocateHWnd(WindowProc proc) {
    EnsureQueue();
    RegisterHiddenClass();
    const HWND hwnd = ::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        ::GetModuleHandleW(nullptr), nullptr);
    if (hwnd == nullptr) return 0;
    Procedures::Get().Add(hwnd, std::make_shared<WindowProc>(std::move(proc)));
    return reinterpret_cast<std::uintptr_t>(hwnd);
}

void DeallocateHWnd(HWnd hwnd) {
    if (hwnd == 0) return;
    const HWND h = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(hwnd));
    if (!::IsWindow(h)) return;
    if (::GetWindowThreadProcessId(h, nullptr) == ::GetCurrentThreadId()) {
        ::DestroyWindow(h);
    } else {
        // Only the owner thread may destroy a window; from elsewhere the window stops
        // answering at once and is destroyed with its thread.
        Procedures::Get().Remove(h);
    }
}

bool IsWindow(HWnd hwnd) {
    if (hwnd == 0) return false;
    const HWND h = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(hwnd));
    if (!::IsWindow(h)) {
        // The system destroys a thread's windows silently when the thread ends.
        Procedures::Get().Remove(h);
        return false;
    }
    return Procedures::Get().Find(h) != nullptr;
}

LResult DefWindowProc(HWnd, std::uint32_t, WParam, LParam) {
    return 0;
}

}  // namespace platform
