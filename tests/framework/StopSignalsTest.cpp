// Stops asked by real signals sent to this process: the level each sequence reaches, the
// handler running on the main thread through its queue, and the default without one.
#include "framework/StopSignals.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "tests/framework/TestApp.h"

using namespace framework;
using testing_support::HeadlessAppTest;

namespace {

class StopSignalsTest : public HeadlessAppTest {
  protected:
    // Install first, then reset, so each test starts with no stop request recorded.
    StopSignalsTest() {
        InstallStopSignals();
        ResetStopSignals();
    }
    // The handler is cleared and the state reset so that a later test does not inherit a request
    // or a handler pointing at a dead frame.
    ~StopSignalsTest() override {
        SetStopHandler(nullptr);
        ResetStopSignals();
    }
    // Pumps until the handler has seen `count` requests (or five seconds have passed).
    void PumpUntil(const std::vector<StopLevel>& seen, std::size_t count) {
        // The five-second limit turns a lost signal into a failure instead of a hang.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (seen.size() < count && std::chrono::steady_clock::now() < end) {
            // The handler runs only from the main thread's queue, so each round waits for work and
            // then dispatches it.
            app.WaitForWork(std::chrono::milliseconds(100));
            app.ProcessMessages();
        }
    }
};

TEST_F(StopSignalsTest, SignalsReachTheHandlerOnTheMainThreadWithTheirLevel) {
    struct Case {
        std::vector<int> signals;
        StopLevel level;
        int stopSignal;
    };
    const Case cases[] = {
        {{SIGINT}, StopLevel::AfterCurrent, SIGINT}, {{SIGINT, SIGINT}, StopLevel::Now, SIGINT},
        {{SIGTERM}, StopLevel::Now, SIGTERM},        {{SIGHUP}, StopLevel::Now, SIGHUP},
        {{SIGINT, SIGHUP}, StopLevel::Now, SIGHUP},
    };
    const std::thread::id mainThread = std::this_thread::get_id();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signals.back());
        ResetStopSignals();
        std::vector<StopLevel> seen;
        SetStopHandler([&](StopLevel level) {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            seen.push_back(level);
        });
        for (int s : c.signals) {
            ASSERT_EQ(::kill(::getpid(), s), 0);
            // Pumping after each signal makes the handler see each request separately, so the
            // count matches the signals.
            PumpUntil(seen, seen.size() + 1);
        }
        ASSERT_EQ(seen.size(), c.signals.size());
        EXPECT_EQ(seen.back(), c.level);
        EXPECT_EQ(RequestedStop(), c.level);
        EXPECT_EQ(StopSignalNumber(), c.stopSignal);
        pollfd wake{StopWakeHandle(), POLLIN, 0};
        // A zero-timeout poll returning 1 shows the wake handle is readable after a request.
        EXPECT_EQ(::poll(&wake, 1, 0), 1) << "a prompt would wake";
    }
}

TEST_F(StopSignalsTest, WithoutAHandlerTheApplicationIsAskedToEnd) {
    // No handler is set, so SIGTERM alone must make the application terminate. HandleMessage is
    // pumped until that happens.
    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!app.Terminated() && std::chrono::steady_clock::now() < end) app.HandleMessage();
    EXPECT_TRUE(app.Terminated());
}

}  // namespace
