// Windows: the console's events stand for the signals, and a request reaches the handler
// on the main thread through its queue.
#include <signal.h>

#include <chrono>
#include <thread>
#include <vector>

#include "framework/StopSignals.h"
#include "tests/framework/TestApp.h"

using namespace framework;
using testing_support::HeadlessAppTest;

namespace {

// The console's event numbers (wincon.h; <windows.h> itself would clash with the
// framework's names of the same constants).
constexpr unsigned long CTRL_C_EVENT = 0;
constexpr unsigned long CTRL_BREAK_EVENT = 1;
constexpr unsigned long CTRL_CLOSE_EVENT = 2;
constexpr unsigned long CTRL_LOGOFF_EVENT = 5;
constexpr unsigned long CTRL_SHUTDOWN_EVENT = 6;

class StopSignalsWin32Test : public HeadlessAppTest {
  protected:
    StopSignalsWin32Test() {
        InstallStopSignals();
        ResetStopSignals();
    }
    ~StopSignalsWin32Test() override {
        SetStopHandler(nullptr);
        ResetStopSignals();
    }
};

TEST_F(StopSignalsWin32Test, ConsoleEventsAskToStopAtTheirLevelOnTheMainThread) {
    struct Case {
        std::vector<unsigned long> events;
        StopLevel level;
        int stopSignal;
    };
    const Case cases[] = {
        {{CTRL_C_EVENT}, StopLevel::AfterCurrent, SIGINT},
        {{CTRL_C_EVENT, CTRL_C_EVENT}, StopLevel::Now, SIGINT},
        {{CTRL_BREAK_EVENT}, StopLevel::Now, SIGTERM},
        {{CTRL_CLOSE_EVENT}, StopLevel::Now, SIGTERM},
        {{CTRL_C_EVENT, CTRL_SHUTDOWN_EVENT}, StopLevel::Now, SIGTERM},
        {{CTRL_LOGOFF_EVENT}, StopLevel::Now, SIGTERM},
    };
    const std::thread::id mainThread = std::this_thread::get_id();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.events.back());
        ResetStopSignals();
        std::vector<StopLevel> seen;
        SetStopHandler([&](StopLevel level) {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            seen.push_back(level);
        });
        for (unsigned long event : c.events) {
            // As the console does: from a thread of its own.
            std::thread([event] { RaiseStop(SignalOfConsoleEvent(event)); }).join();
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            const std::size_t before = seen.size();
            while (seen.size() == before && std::chrono::steady_clock::now() < end) {
                app.WaitForWork(std::chrono::milliseconds(100));
                app.ProcessMessages();
            }
        }
        ASSERT_EQ(seen.size(), c.events.size());
        EXPECT_EQ(seen.back(), c.level);
        EXPECT_EQ(RequestedStop(), c.level);
        EXPECT_EQ(StopSignalNumber(), c.stopSignal);
    }
    EXPECT_EQ(SignalOfConsoleEvent(99), 0) << "no other event asks to stop";
}

}  // namespace
