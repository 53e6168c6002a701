// Win32 threads: the system's threads, priorities and message queues.
#include "platform/Thread.h"

#include "platform/win32/SystemHeaders.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {
namespace {

// A value outside the enumeration falls through to normal priority.
int NativePriority(ThreadPriority priority) {
    switch (priority) {
        case ThreadPriority::Idle:
            return THREAD_PRIORITY_IDLE;
        case ThreadPriority::Lowest:
            return THREAD_PRIORITY_LOWEST;
        case ThreadPriority::Lower:
            return THREAD_PRIORITY_BELOW_NORMAL;
        case ThreadPriority::Normal:
            return THREAD_PRIORITY_NORMAL;
        case ThreadPriority::Higher:
            return THREAD_PRIORITY_ABOVE_NORMAL;
        case ThreadPriority::Highest:
            return THREAD_PRIORITY_HIGHEST;
        case ThreadPriority::TimeCritical:
            return THREAD_PRIORITY_TIME_CRITICAL;
    }
    return THREAD_PRIORITY_NORMAL;
}

}  // namespace

// Shared through a shared_ptr by the Thread object and the running lambda, so it lives until
// whichever of them ends last.
struct Thread::State {
    ThreadId id = 0;
    std::function<void()> body;
    std::thread thread;
    // Read by Finished without the mutex, hence atomic.
    std::atomic<bool> finished{false};

    std::mutex mutex;  // guards the fields below
    std::condition_variable changed;
    bool started = false;  // the thread has its id and its message queue
    bool resumed = false;
    HANDLE handle = nullptr;  // the thread's own handle while the body may run
    ThreadPriority priority = ThreadPriority::Normal;
    // Lets Run apply a priority that was set while handle was still null.
    bool priorityRequested = false;

    void Run() {
        // The system makes a thread's queue on its first call that needs one; made here,
        // before the constructor returns, a post to the new id is never lost.
        MSG msg;
        ::PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
        // GetCurrentThread gives a pseudo-handle that means "the caller" on every thread.
        // SetPriority runs on other threads, so a real handle is duplicated here.
        HANDLE self = nullptr;
        ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &self,
                          0, FALSE, DUPLICATE_SAME_ACCESS);
        {
            std::unique_lock lock(mutex);
            id = ::GetCurrentThreadId();
            handle = self;
            if (priorityRequested) ::SetThreadPriority(self, NativePriority(priority));
            started = true;
            changed.notify_all();
            // A suspended thread stops here until Resume. Its id and handle are already published,
            // so Id and SetPriority work before the body runs.
            changed.wait(lock, [this] { return resumed; });
        }
        body();
        body = nullptr;  // its captures die on this thread, as the body's own data did
        {
            std::lock_guard lock(mutex);
            // Cleared under the lock before CloseHandle, so SetPriority never uses a closed
            // handle.
            handle = nullptr;
        }
        if (self != nullptr) ::CloseHandle(self);
        finished.store(true);
    }
};

// resumed is set before the thread exists, so an unsuspended thread passes its wait at once. The
// wait below makes Id return the real id as soon as the constructor returns.
Thread::Thread(std::function<void()> body, bool suspended) : state_(std::make_shared<State>()) {
    state_->body = std::move(body);
    state_->resumed = !suspended;
    state_->thread = std::thread([state = state_] { state->Run(); });
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [this] { return state_->started; });
}

// Resuming first keeps a never-resumed thread from blocking the join forever.
Thread::~Thread() {
    Resume();
    Join();
}

ThreadId Thread::Id() const {
    std::lock_guard lock(state_->mutex);
    return state_->id;
}

void Thread::Resume() {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->resumed) return;
        state_->resumed = true;
    }
    state_->changed.notify_all();
}

// A join from the thread itself is skipped, since a thread cannot wait for its own end. Once
// joined, the thread is no longer joinable, so a repeated Join does nothing.
void Thread::Join() {
    if (state_->thread.joinable() && state_->thread.get_id() != std::this_thread::get_id())
        state_->thread.join();
}

bool Thread::Finished() const {
    return state_->finished.load();
}

void Thread::SetPriority(ThreadPriority priority) {
    std::lock_guard lock(state_->mutex);
    state_->priority = priority;
    state_->priorityRequested = true;
    if (state_->handle != nullptr) ::SetThreadPriority(state_->handle, NativePriority(priority));
}

ThreadPriority Thread::Priority() const {
    std::lock_guard lock(state_->mutex);
    return state_->priority;
}

void SetCurrentThreadPriority(ThreadPriority priority) {
    ::SetThreadPriority(::GetCurrentThread(), NativePriority(priority));
}

void SleepMs(std::uint32_t milliseconds) {
    ::Sleep(milliseconds);
}

// Counts the set bits of the affinity mask, clearing the lowest set bit each step: 0b1011 takes 3
// steps and gives 3. If that fails, the system's processor count is used, and failing that, 1.
int UsableProcessors() {
    DWORD_PTR process = 0, system = 0;
    int count = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system)) {
        for (; process != 0; process &= process - 1) ++count;
    }
    if (count > 0) return count;
    SYSTEM_INFO info{};
    ::GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

// GCC-style inline assembly, reading the x87 control word.
std::uint16_t GetFpuControlWord() {
    std::uint16_t word = 0;
    asm volatile("fnstcw %0" : "=m"(word));
    return word;
}

void SetFpuControlWord(std::uint16_t word) {
    asm volatile("fldcw %0" : : "m"(word));
}

// fninit restores the x87 defaults, including the control word, and fnclex clears pending
// exceptions. The memory clobber keeps the compiler from moving memory accesses across the reset.
void ResetFpu() {
    asm volatile("fninit\n\tfnclex" : : : "memory");
}

}  // namespace platform
