/*
 * Checks the Thread wrapper: a body created suspended waits for Resume, Join may be repeated, and
 * the destructor lets a body run and joins it. The priority tests drive a body that runs a message
 * loop. The owner sets a priority, posts WM_USER carrying its own thread id, and waits for the
 * reply, so the body's report of its own scheduling is read only after the change. Further tests
 * check that UsableProcessors follows the affinity mask and that the FPU control word round-trips.
 */
#include "platform/Thread.h"

#include <gtest/gtest.h>
#if defined(_WIN32)
#include "platform/win32/SystemHeaders.h"
#else
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <atomic>

namespace platform {
namespace {

using namespace std::chrono_literals;

TEST(Thread, SuspendedBodyWaitsForResumeAndTheDestructorJoins) {
    std::atomic<int> runs{0};
    std::atomic<ThreadId> seenId{0};
    {
        // The second argument, true, creates the thread suspended.
        Thread thread(
            [&] {
                ++runs;
                seenId = CurrentThreadId();
            },
            true);
        // 30 ms gives a started body time to run, so runs still being 0 shows it has not started.
        SleepMs(30);
        EXPECT_EQ(runs, 0);
        EXPECT_FALSE(thread.Finished());
        thread.Resume();
        thread.Join();
        thread.Join();  // idempotent
        EXPECT_TRUE(thread.Finished());
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(seenId, thread.Id());
        EXPECT_NE(seenId, CurrentThreadId());
    }
    {
        // Destroyed without Resume, yet runs reaching 2 below shows the destructor still runs the
        // body and waits for it.
        Thread neverResumed([&] { ++runs; }, true);
    }
    EXPECT_EQ(runs, 2);
}

#if defined(_WIN32)
// The body reports the system's priority of itself after each change the owner makes.
TEST(Thread, PrioritiesMapToTheSystemsSevenLevels) {
    std::atomic<int> seen{-100};
    Thread thread([&] {
        Msg msg;
        // GetMessage returns false on WM_QUIT, which ends the body.
        while (GetMessage(msg)) {
            seen = ::GetThreadPriority(::GetCurrentThread());
            // Replies to the thread whose id came in wParam, which wakes the owner's GetMessage.
            PostThreadMessage(static_cast<ThreadId>(msg.wParam), WM_USER, 0, 0);
        }
    });
    const struct {
        ThreadPriority priority;
        int native;
    } kLevels[] = {
        {ThreadPriority::Idle, THREAD_PRIORITY_IDLE},
        {ThreadPriority::Lowest, THREAD_PRIORITY_LOWEST},
        {ThreadPriority::Lower, THREAD_PRIORITY_BELOW_NORMAL},
        {ThreadPriority::Normal, THREAD_PRIORITY_NORMAL},
        {ThreadPriority::Higher, THREAD_PRIORITY_ABOVE_NORMAL},
        {ThreadPriority::Highest, THREAD_PRIORITY_HIGHEST},
        {ThreadPriority::TimeCritical, THREAD_PRIORITY_TIME_CRITICAL},
    };
    for (const auto& level : kLevels) {
        thread.SetPriority(level.priority);
        PostThreadMessage(thread.Id(), WM_USER, static_cast<WParam>(CurrentThreadId()), 0);
        Msg reply;
        // Blocks until the body has read its priority, so seen holds the value for this level.
        GetMessage(reply);
        EXPECT_EQ(thread.Priority(), level.priority);
        EXPECT_EQ(seen.load(), level.native) << static_cast<int>(level.priority);
    }
    PostThreadMessage(thread.Id(), WM_QUIT, 0, 0);
    thread.Join();
}

TEST(Thread, PriorityRequestedBeforeTheBodyRunsApplies) {
    std::atomic<int> seen{-100};
    Thread thread([&] { seen = ::GetThreadPriority(::GetCurrentThread()); }, true);
    // Set while the thread is suspended, so the body's first and only read already sees it.
    thread.SetPriority(ThreadPriority::Idle);
    thread.Resume();
    thread.Join();
    EXPECT_EQ(seen, THREAD_PRIORITY_IDLE);
}
#else
// The body reports its own scheduling after each change the owner makes.
TEST(Thread, PrioritiesMapToSchedIdleAndNiceValues) {
    struct Seen {
        int policy;
        int nice;
    };
    std::atomic<int> policy{-1}, nice{-100};
    Thread thread([&] {
        Msg msg;
        while (GetMessage(msg)) {
            policy = ::sched_getscheduler(0);
            // getpriority can legitimately return -1, so errno is cleared before the call.
            errno = 0;
            // With a thread id and PRIO_PROCESS, Linux reports that thread's own nice value.
            nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
            PostThreadMessage(static_cast<ThreadId>(msg.wParam), WM_USER, 0, 0);
        }
    });
    EXPECT_EQ(thread.Priority(), ThreadPriority::Normal);
    const auto probe = [&](ThreadPriority p) {
        thread.SetPriority(p);
        PostThreadMessage(thread.Id(), WM_USER, static_cast<WParam>(CurrentThreadId()), 0);
        Msg reply;
        GetMessage(reply);
        EXPECT_EQ(thread.Priority(), p);
        return Seen{policy.load(), nice.load()};
    };
    // Lower maps to nice 5 under SCHED_OTHER, Idle to SCHED_IDLE, and Lowest to nice 10.
    Seen s = probe(ThreadPriority::Lower);
    EXPECT_EQ(s.policy, SCHED_OTHER);
    EXPECT_EQ(s.nice, 5);
    s = probe(ThreadPriority::Idle);
    EXPECT_EQ(s.policy, SCHED_IDLE);
    s = probe(ThreadPriority::Lowest);
    // Leaving SCHED_IDLE may be refused without privilege; then it stays idle.
    if (s.policy == SCHED_OTHER) {
        EXPECT_EQ(s.nice, 10);
    }
    // A negative nice value, such as Highest's -10, needs privilege, so it is checked only as
    // root.
    if (::geteuid() == 0) {
        s = probe(ThreadPriority::Highest);
        EXPECT_EQ(s.policy, SCHED_OTHER);
        EXPECT_EQ(s.nice, -10);
    }
    PostThreadMessage(thread.Id(), WM_QUIT, 0, 0);
    thread.Join();
    // No thread is left to apply the priority, but Priority still reports what was requested.
    thread.SetPriority(ThreadPriority::Higher);  // after the end: stored, applied nowhere
    EXPECT_EQ(thread.Priority(), ThreadPriority::Higher);
}

TEST(Thread, PriorityRequestedBeforeTheBodyRunsApplies) {
    std::atomic<int> policy{-1};
    Thread thread([&] { policy = ::sched_getscheduler(0); }, true);
    thread.SetPriority(ThreadPriority::Idle);
    thread.Resume();
    thread.Join();
    EXPECT_EQ(policy, SCHED_IDLE);
}
#endif

#if defined(__i386__) || defined(__x86_64__)
// The processors the process may run on, not the machine's: a narrowed mask gives 1.
TEST(Thread, UsableProcessorsFollowTheAffinityMask) {
#if defined(_WIN32)
    DWORD_PTR process = 0, system = 0;
    ASSERT_TRUE(::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system));
    // Two's complement isolates the lowest set bit. For example, 0b1100 & (...0011 + 1 = ...0100)
    // gives 0b0100, a mask of one processor.
    const DWORD_PTR lowest = process & (~process + 1);
    ASSERT_TRUE(::SetProcessAffinityMask(::GetCurrentProcess(), lowest));
    EXPECT_EQ(UsableProcessors(), 1);
    ASSERT_TRUE(::SetProcessAffinityMask(::GetCurrentProcess(), process));
#else
    cpu_set_t all;
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    // Checks the unchanged mask first: the count must equal CPU_COUNT of the process's current
    // set.
    EXPECT_EQ(UsableProcessors(), CPU_COUNT(&all));
    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(UsableProcessors(), 1);
    // Restores the full mask so that later tests keep all processors.
    ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
#endif
}

// The thread is never joined explicitly; its destructor waits, so the checks finish before the
// test returns.
TEST(Fpu, ControlWordRoundTripsAndResetRestoresTheDefault) {
    // Run on a thread of its own so the test process keeps its control word.
    Thread thread([] {
        SetFpuControlWord(0x133F);
        // Bit 6 is reserved and always reads back as 1.
        EXPECT_EQ(GetFpuControlWord(), 0x133F | 0x40);
        ResetFpu();
        // 0x037F is the x87 control word after initialization.
        EXPECT_EQ(GetFpuControlWord(), 0x037F);
    });
}
#endif

}  // namespace
}  // namespace platform
