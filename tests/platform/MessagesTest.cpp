/*
 * Tests the platform message layer, which gives each thread a Windows-style queue on Win32 and
 * Linux alike. Threads started through platform::Thread hold a queue before their body runs, so
 * early posts are kept. The tests check order per sender, blocking waits that burn no CPU,
 * peeking, timed waits, the wake handle and quitting. Hidden windows made by AllocateHWnd run
 * their procedure only when the owner thread dispatches, and vanish when deallocated or when that
 * thread ends. Readable and ThreadCpuMs have one version per system.
 */
#include "platform/Messages.h"

#include <gtest/gtest.h>
#if defined(_WIN32)
#include "platform/win32/SystemHeaders.h"
#else
#include <poll.h>
#include <time.h>
#endif

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/Thread.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

// Placed above WM_USER so it cannot clash with a system message; kTest + 1 serves as a second
// kind.
constexpr std::uint32_t kTest = WM_USER + 1;

// Drains the calling thread's queue into a list (thread messages only) until WM_QUIT.
std::vector<Msg> CollectUntilQuit() {
    std::vector<Msg> got;
    Msg msg;
    while (GetMessage(msg)) got.push_back(msg);
    return got;
}

#if defined(_WIN32)
// Windows has no descriptor for a queue (QueueWakeHandle is -1): what a renderer's wait
// sees there is the system's own report of posted messages in the queue.
bool Readable(int fd) {
    EXPECT_EQ(fd, -1);
    // The high word of GetQueueStatus lists the kinds of message now in the queue.
    return (HIWORD(::GetQueueStatus(QS_POSTMESSAGE)) & QS_POSTMESSAGE) != 0;
}

double ThreadCpuMs() {
    FILETIME created, exited, kernel, user;
    ::GetThreadTimes(::GetCurrentThread(), &created, &exited, &kernel, &user);
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    // FILETIME counts 100 ns units, so 10,000 of them make a millisecond; 25,000,000 units give
    // 2500 ms.
    return static_cast<double>(ticks(kernel) + ticks(user)) / 1e4;
}
#else
bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    // For example, 1 s and 500,000,000 ns give 1500 ms.
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}
#endif

TEST(ThreadQueue, PostsBeforeTheBodyRunsArriveInOrder) {
    // Whether the thread is held suspended or started at once, posts made before Resume must all
    // arrive, in order.
    for (bool suspended : {true, false}) {
        std::vector<Msg> got;
        Thread thread([&] { got = CollectUntilQuit(); }, suspended);
        for (int i = 0; i < 100; ++i) ASSERT_TRUE(PostThreadMessage(thread.Id(), kTest, i, -i));
        ASSERT_TRUE(PostThreadMessage(thread.Id(), WM_QUIT, 0, 0));
        thread.Resume();
        thread.Join();
        ASSERT_EQ(got.size(), 100u) << "suspended=" << suspended;
        for (int i = 0; i < 100; ++i) {
            EXPECT_EQ(got[i].hwnd, 0u);
            EXPECT_EQ(got[i].message, kTest);
            EXPECT_EQ(got[i].wParam, i);
            EXPECT_EQ(got[i].lParam, -i);
        }
    }
}

TEST(ThreadQueue, EachSendersPostsStayInOrder) {
    std::vector<Msg> got;
    Thread receiver([&] { got = CollectUntilQuit(); });
    constexpr int kPerSender = 2000;
    {
        std::vector<std::unique_ptr<Thread>> senders;
        for (int s = 0; s < 3; ++s)
            senders.push_back(std::make_unique<Thread>([&, s] {
                for (int i = 0; i < kPerSender; ++i) PostThreadMessage(receiver.Id(), kTest, s, i);
            }));
    }
    PostThreadMessage(receiver.Id(), WM_QUIT, 0, 0);
    receiver.Join();
    ASSERT_EQ(got.size(), 3u * kPerSender);
    int next[3] = {0, 0, 0};
    // wParam names the sender and lParam its sequence number, so each sender's messages must come
    // as 0, 1, 2 and on.
    for (const Msg& m : got) EXPECT_EQ(m.lParam, next[m.wParam]++);
}

TEST(ThreadQueue, WaitSleepsInTheKernelUntilAPost) {
    std::atomic<double> cpuMs{-1};
    std::atomic<bool> waiting{false};
    Thread waiter([&] {
        CurrentThreadId();
        waiting = true;
        const double before = ThreadCpuMs();
        WaitMessage();
        cpuMs = ThreadCpuMs() - before;
        Msg msg;
        EXPECT_TRUE(PeekMessage(msg));
        EXPECT_EQ(msg.message, kTest);
    });
    while (!waiting) std::this_thread::yield();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(PostThreadMessage(waiter.Id(), kTest, 0, 0));
    waiter.Join();
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
    EXPECT_GE(cpuMs.load(), 0.0);
    // Under 20 ms of CPU over a 200 ms wait shows that the thread slept rather than polled.
    EXPECT_LT(cpuMs.load(), 20.0) << "the waiting thread burnt CPU time";
}

TEST(ThreadQueue, PeekWaitForAndTheWakeHandle) {
    Msg msg;
    // Leftovers from earlier tests on this thread are cleared first.
    while (PeekMessage(msg)) {
    }
    const int fd = QueueWakeHandle();
    EXPECT_FALSE(Readable(fd));
    EXPECT_FALSE(PeekMessage(msg));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(WaitMessageFor(50ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 45ms);

    ASSERT_TRUE(PostThreadMessage(CurrentThreadId(), kTest, 1, 0));
    ASSERT_TRUE(PostThreadMessage(CurrentThreadId(), kTest, 2, 0));
    // On Linux the descriptor reads ready exactly while messages are queued; on Windows Readable
    // asks the system instead.
    EXPECT_TRUE(Readable(fd));
    EXPECT_TRUE(WaitMessageFor(0ms));
    ASSERT_TRUE(PeekMessage(msg, false));  // a copy: the message stays
    EXPECT_EQ(msg.wParam, 1);
    ASSERT_TRUE(PeekMessage(msg));
    EXPECT_EQ(msg.wParam, 1);
    // Still ready after one message is taken, since the second remains; readiness ends once the
    // queue is empty.
    EXPECT_TRUE(Readable(fd));
    ASSERT_TRUE(PeekMessage(msg));
    EXPECT_EQ(msg.wParam, 2);
    EXPECT_FALSE(Readable(fd));

    // The quit code comes back as wParam, and taking the quit message leaves the queue empty.
    PostQuitMessage(7);
    EXPECT_FALSE(GetMessage(msg));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 7);
    EXPECT_FALSE(PeekMessage(msg));
}

TEST(ThreadQueue, PostToAThreadThatEndedOrNeverExistedFails) {
    ThreadId id = 0;
    {
        Thread thread([] {});
        id = thread.Id();
        thread.Join();
        EXPECT_TRUE(thread.Finished());
        EXPECT_FALSE(PostThreadMessage(id, kTest, 0, 0));
    }
    EXPECT_FALSE(PostThreadMessage(0, kTest, 0, 0));
    EXPECT_FALSE(PostThreadMessage(id + 100000, kTest, 0, 0));

    // A thread that did not come through platform::Thread loses its queue when it ends.
    std::thread plain([&] { id = CurrentThreadId(); });
    plain.join();
    EXPECT_NE(id, 0u);
    EXPECT_FALSE(PostThreadMessage(id, kTest, 0, 0));
}

TEST(HiddenWindow, MessagesRunTheProcedureOnTheOwnerThread) {
    std::atomic<HWnd> hwnd{0};
    std::vector<std::pair<std::uint32_t, WParam>> seen;
    std::thread::id ranOn;
    std::thread::id ownerThread;
    Thread owner([&] {
        ownerThread = std::this_thread::get_id();
        // The procedure's return value comes back through DispatchMessage, here twice the wParam.
        hwnd = AllocateHWnd([&](std::uint32_t m, WParam w, LParam) -> LResult {
            ranOn = std::this_thread::get_id();
            seen.emplace_back(m, w);
            return w * 2;
        });
        Msg msg;
        while (GetMessage(msg)) {
            // Thread messages carry an hwnd of 0 and are not dispatched.
            if (msg.hwnd) {
                EXPECT_EQ(DispatchMessage(msg), msg.wParam * 2);
            }
        }
        DeallocateHWnd(hwnd);
    });
    while (hwnd == 0) std::this_thread::yield();
    EXPECT_TRUE(IsWindow(hwnd));
    // Dispatching from a thread that does not own the window runs nothing.
    EXPECT_EQ(DispatchMessage(Msg{hwnd, kTest, 99, 0}), 0);
    ASSERT_TRUE(PostMessage(hwnd, kTest, 1, 0));
    ASSERT_TRUE(PostMessage(hwnd, kTest + 1, 2, 0));
    ASSERT_TRUE(PostThreadMessage(owner.Id(), WM_QUIT, 0, 0));
    owner.Join();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(kTest, WParam{1}));
    EXPECT_EQ(seen[1], std::make_pair(kTest + 1, WParam{2}));
    // Both posted messages ran on the owner thread, in the order posted, and the handle is dead
    // once the owner has deallocated it.
    EXPECT_EQ(ranOn, ownerThread);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(PostMessage(hwnd, kTest, 0, 0));
}

TEST(HiddenWindow, ADestroyedWindowGetsNothing) {
    int calls = 0;
    const HWnd hwnd = AllocateHWnd([&](std::uint32_t, WParam, LParam) -> LResult {
        ++calls;
        return 1;
    });
    ASSERT_TRUE(PostMessage(hwnd, kTest, 0, 0));
    DeallocateHWnd(hwnd);
    DeallocateHWnd(hwnd);  // unknown handles are ignored
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(PostMessage(hwnd, kTest, 0, 0));
    // Queued before the window went: Windows takes it out of the queue with the window; the
    // Linux queue keeps it until DispatchMessage drops it. Either way it is never delivered.
    Msg msg;
    if (PeekMessage(msg)) {
        EXPECT_EQ(msg.hwnd, hwnd);
        // Dispatching for a destroyed window returns 0 and runs nothing, which the zero call count
        // below confirms.
        EXPECT_EQ(DispatchMessage(msg), 0);
    }
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(PeekMessage(msg));
    EXPECT_EQ(DefWindowProc(hwnd, kTest, 1, 2), 0);

    // A new window never reuses the old handle.
    const HWnd next = AllocateHWnd([](std::uint32_t, WParam, LParam) -> LResult { return 0; });
    EXPECT_NE(next, hwnd);
    DeallocateHWnd(next);
}

TEST(HiddenWindow, DestroyingItselfInsideItsProcedureIsSafe) {
    auto payload = std::make_shared<std::vector<int>>(1000, 5);
    HWnd hwnd = 0;
    int sumAfterDestroy = 0;
    // payload is captured by copy. After the reset below, that copy is its only owner, so it lives
    // only as long as the procedure object.
    hwnd = AllocateHWnd([&, payload](std::uint32_t, WParam, LParam) -> LResult {
        DeallocateHWnd(hwnd);
        // The captures of this very procedure are still alive until the call returns.
        for (int v : *payload) sumAfterDestroy += v;
        return 3;
    });
    payload.reset();
    ASSERT_TRUE(PostMessage(hwnd, kTest, 0, 0));
    ASSERT_TRUE(PostMessage(hwnd, kTest, 0, 0));
    Msg msg;
    ASSERT_TRUE(PeekMessage(msg));
    EXPECT_EQ(DispatchMessage(msg), 3);
    // 1000 elements of 5 sum to 5000, all read after the window was already deallocated.
    EXPECT_EQ(sumAfterDestroy, 5000);
    if (PeekMessage(msg)) {
        EXPECT_EQ(DispatchMessage(msg), 0);  // the second one is dropped
    }
    EXPECT_FALSE(PeekMessage(msg));
    // Still 5000, so the procedure did not run for the second message.
    EXPECT_EQ(sumAfterDestroy, 5000);
}

TEST(HiddenWindow, AWindowEndsWithItsOwnerThread) {
    HWnd hwnd = 0;
    {
        Thread owner([&] {
            hwnd = AllocateHWnd([](std::uint32_t, WParam, LParam) -> LResult { return 0; });
        });
    }
    // The owner never deallocated the window. It ended when the owner thread did, and leaving the
    // block waited for that thread.
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(PostMessage(hwnd, kTest, 0, 0));
}

}  // namespace
}  // namespace platform
