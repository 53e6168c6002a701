#include "framework/StopSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <thread>

#include "framework/Application.h"
#include "platform/Messages.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#else
#include <cstdio>

#include "platform/win32/SystemHeaders.h"
// The system's message number would hide the platform's constant of that name.
#undef WM_USER
#endif

namespace framework {

namespace {

constexpr std::uint32_t kStopMessage = platform::WM_USER + 0x5A;

std::atomic<int> g_level{0};
std::atomic<int> g_signal{0};
// Written by the handler: the level pipe (never read) and the watcher's pipe.
std::atomic<int> g_levelRead{-1};
std::atomic<int> g_levelWrite{-1};
std::atomic<int> g_watchWrite{-1};
std::atomic<platform::HWnd> g_window{0};
std::once_flag g_pipesOnce;
std::once_flag g_installOnce;

std::function<void(StopLevel)>& Handler() {
    static std::function<void(StopLevel)> handler;
    return handler;
}

void WriteByte(int fd) {
#if !defined(_WIN32)
    if (fd < 0) return;
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(fd, &byte, 1);
#else
    (void)fd;
#endif
}

void MakePipes() {
#if !defined(_WIN32)
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        g_levelRead.store(fds[0]);
        g_levelWrite.store(fds[1]);
    }
#endif
}

// The next level after `signal` while `level` is in force.
int NextLevel(int level, int signal) {
    if (signal == SIGINT && level == static_cast<int>(StopLevel::None)) {
        return static_cast<int>(StopLevel::AfterCurrent);
    }
    return static_cast<int>(StopLevel::Now);
}

void Record(int signal) {
    // Only async-signal-safe work: atomics and writes.
    // The signal that raised the level is the one the process ends by: SIGINT after a
    // first Ctrl+C, the later signal when a second one asks to stop now.
    const int level = g_level.load();
    const int next = NextLevel(level, signal);
    if (next != level) g_signal.store(signal);
    g_level.store(next);
    WriteByte(g_levelWrite.load());
    WriteByte(g_watchWrite.load());
}

void RunHandler() {
    const auto level = static_cast<StopLevel>(g_level.load());
    if (level == StopLevel::None) return;
    if (const auto& handler = Handler()) {
        handler(level);
    } else if (TApplication* app = TApplication::Instance()) {
        app->Terminate();
    }
}

#if !defined(_WIN32)
extern "C" void OnStopSignal(int signal) {
    const int savedErrno = errno;
    if (g_level.load() == static_cast<int>(StopLevel::Now)) {
        // Asked again while the stop-now is pending: end at once.
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    Record(signal);
    errno = savedErrno;
}

void Watch(int fd) {
    for (;;) {
        char buffer[16];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        const platform::HWnd window = g_window.load();
        if (window != 0) platform::PostMessage(window, kStopMessage, 0, 0);
    }
}

void StartWatcher() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    // The handler must never block on a full pipe.
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    g_watchWrite.store(fds[1]);
    // The watcher takes no signals itself: they go to the threads that do the work.
    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    std::thread(Watch, fds[0]).detach();
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}
#else
// The console runs this on a thread of its own for each event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    const int signal = SignalOfConsoleEvent(event);
    if (signal == 0) return FALSE;
    // Asked again while the stop-now is pending: the default handler ends the process.
    if (g_level.load() == static_cast<int>(StopLevel::Now)) return FALSE;
    Record(signal);
    const platform::HWnd window = g_window.load();
    if (window != 0) platform::PostMessage(window, kStopMessage, 0, 0);
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        // The console's close, logoff and shutdown end the process once this returns:
        // the main thread gets the time the system allows to remove what it was writing
        // and end by itself.
        ::Sleep(5000);
    }
    return TRUE;
}
#endif

}  // namespace

#if defined(_WIN32)
int SignalOfConsoleEvent(unsigned long event) {
    switch (event) {
        case CTRL_C_EVENT:
            return SIGINT;
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            return SIGTERM;
        default:
            return 0;
    }
}
#endif

void InstallStopSignals() {
    std::call_once(g_pipesOnce, MakePipes);
    std::call_once(g_installOnce, [] {
        g_window.store(platform::AllocateHWnd(
            [](std::uint32_t message, platform::WParam, platform::LParam) -> platform::LResult {
                if (message == kStopMessage) RunHandler();
                return 0;
            }));
#if !defined(_WIN32)
        StartWatcher();
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        // Restarted calls: a file being read or written is not disturbed; the waits that
        // must end (the terminal prompt) watch StopWakeHandle.
        action.sa_flags = SA_RESTART;
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
#else
        ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#endif
    });
}

StopLevel RequestedStop() {
    return static_cast<StopLevel>(g_level.load());
}

int StopSignalNumber() {
    return g_signal.load();
}

int StopWakeHandle() {
    std::call_once(g_pipesOnce, MakePipes);
    return g_levelRead.load();
}

void SetStopHandler(std::function<void(StopLevel)> handler) {
    Handler() = std::move(handler);
}

void RaiseStop(int signal) {
    std::call_once(g_pipesOnce, MakePipes);
    Record(signal);
    // Without the watcher (not installed), the main thread still hears it at its next
    // pump.
    if (g_watchWrite.load() < 0) {
        const platform::HWnd window = g_window.load();
        if (window != 0) platform::PostMessage(window, kStopMessage, 0, 0);
    }
}

void EndProcessIfStoppedBySignal() {
    const int signal = g_signal.load();
    if (signal == 0) return;
#if !defined(_WIN32)
    ::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(signal);
#else
    // Windows has no ending by a signal: the status a shell gives for one.
    std::fflush(nullptr);
    ::ExitProcess(static_cast<UINT>(128 + signal));
#endif
}

void ResetStopSignals() {
    g_level.store(0);
    g_signal.store(0);
#if !defined(_WIN32)
    const int fd = g_levelRead.load();
    if (fd >= 0) {
        char buffer[64];
        while (::read(fd, buffer, sizeof buffer) > 0) {
        }
    }
#endif
}

}  // namespace framework
