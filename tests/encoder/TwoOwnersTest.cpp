// Two components in one process, over the stand-in library: the library's single encode
// belongs to one of them at a time, memory input reaches the component that encodes, and
// construction and large writes never hang.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "binding/Gogodefs.h"
#include "encoder/GogoTea.h"
#include "tests/encoder/FakeGogo.h"
#include "tests/encoder/TestSupport.h"

using namespace encoder;
using testsupport::EventLog;
using testsupport::PumpUntil;

namespace {

#define EXPECT_BUSY(stmt)                                \
    do {                                                 \
        try {                                            \
            stmt;                                        \
            ADD_FAILURE() << "no EGogoTeaError: " #stmt; \
        } catch (const EGogoTeaError& e) {               \
            EXPECT_EQ(e.what(), kMsgBusy) << #stmt;      \
        }                                                \
    } while (0)

std::vector<std::uint8_t> Pattern(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 13 + seed);
    return v;
}

std::size_t CountCalls(const std::string& name) {
    std::size_t n = 0;
    for (const auto& c : fakegogo::Log()) n += c.name == name;
    return n;
}

class TwoOwnersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fakegogo::Reset();
        first = std::make_unique<TGogoTea>();
        first->SetPriority(tpNormal);
        first->SetSourceFile("/in/first.wav");
        first->SetDestFile("/out/first.mp3");
        firstEvents.Attach(*first);
        second = std::make_unique<TGogoTea>();
        second->SetSourceFile("/in/second.wav");
        second->SetDestFile("/out/second.mp3");
    }
    void TearDown() override {
        for (auto* t : {first.get(), second.get()}) {
            if (t != nullptr && t->IsEncoding()) {
                t->AbortEncode();
                PumpUntil([&] { return !t->IsEncoding(); });
            }
        }
        second.reset();
        first.reset();
    }
    std::unique_ptr<TGogoTea> first, second;
    EventLog firstEvents;
};

// While the first holds the library (set up, or encoding), the second's set-up and start
// are refused and leave the library alone; once the first is done, the second may go.
TEST_F(TwoOwnersTest, SecondComponentWaitsItsTurnForTheLibrary) {
    enum class Hold { Configured, Encoding };
    for (Hold hold : {Hold::Configured, Hold::Encoding}) {
        SCOPED_TRACE(hold == Hold::Configured ? "configured" : "encoding");
        fakegogo::Reset();
        firstEvents = {};
        fakegogo::SetFrames({}, 0);  // file mode: runs until told otherwise below
        fakegogo::SetFrameDelayMicroseconds(2000);
        first->SetEncodeMode(hold == Hold::Configured ? _MEMORY : _FILE);
        if (hold == Hold::Configured) {
            first->QuerySettings();
        } else {
            first->Execute();
        }
        const std::size_t inits = CountCalls("initializeWork");

        EXPECT_BUSY(second->QuerySettings());
        second->SetEncodeMode(_FILE);
        EXPECT_BUSY(second->Execute());
        second->SetEncodeMode(_MEMORY);
        EXPECT_BUSY(second->Execute());
        EXPECT_FALSE(second->IsEncoding());
        EXPECT_EQ(CountCalls("initializeWork"), inits);

        // The first's encode is whole: it runs its frames and finishes.
        if (hold == Hold::Configured) {
            first->Execute();
            ASSERT_TRUE(first->WriteBuffer(nullptr, 0));
        }
        fakegogo::SetFrames({}, 1);
        ASSERT_TRUE(PumpUntil([&] { return !first->IsEncoding(); }));
        EXPECT_EQ(firstEvents.events.back(), "finish false");
        EXPECT_EQ(first->EncodeResult(), 0);

        second->SetEncodeMode(_FILE);
        fakegogo::SetFrameDelayMicroseconds(0);
        second->Execute();
        ASSERT_TRUE(PumpUntil([&] { return !second->IsEncoding(); }));
        EXPECT_EQ(second->EncodeResult(), 0);
    }
}

// A component set up and then destroyed without encoding drops its set-up and hands the
// library on.
TEST_F(TwoOwnersTest, DestroyingASetUpComponentFreesTheLibrary) {
    first->QuerySettings();
    EXPECT_BUSY(second->QuerySettings());
    fakegogo::ClearLog();
    first.reset();
    EXPECT_EQ(CountCalls("endCoder"), 1u);
    second->Execute();  // file mode: its own set-up first
    ASSERT_TRUE(PumpUntil([&] { return !second->IsEncoding(); }));
    EXPECT_EQ(second->EncodeResult(), 0);
}

// Memory input comes from the ring of the component whose worker runs the frame steps,
// not from the newest component; destroying the newer one meanwhile changes nothing.
TEST_F(TwoOwnersTest, MemoryInputComesFromTheEncodingComponent) {
    second.reset();
    first->SetEncodeMode(_MEMORY);
    first->QuerySettings();
    first->Execute();
    second = std::make_unique<TGogoTea>();  // newer, and fed other bytes
    second->SetEncodeMode(_MEMORY);
    const auto other = Pattern(4608 * 3, 99);
    ASSERT_TRUE(second->WriteBuffer(other.data(), static_cast<std::int32_t>(other.size())));

    const auto data = Pattern(4608 * 5, 1);
    ASSERT_TRUE(first->WriteBuffer(data.data(), 4608 * 2));
    ASSERT_TRUE(PumpUntil([] { return fakegogo::MemoryBytesPulled() == 4608 * 2; }));
    second.reset();
    ASSERT_TRUE(first->WriteBuffer(data.data() + 4608 * 2, 4608 * 3));
    ASSERT_TRUE(first->WriteBuffer(nullptr, 0));
    ASSERT_TRUE(PumpUntil([&] { return !first->IsEncoding(); }));
    EXPECT_EQ(firstEvents.events.back(), "finish false");
    EXPECT_EQ(fakegogo::MemoryData(), data);
}

// Writes larger than the ring less one frame: while an encode takes the input they go in
// as parts, so a stream of them arrives whole; with no encode running, one that does not
// fit is refused and stores nothing, as any other write.
TEST_F(TwoOwnersTest, LargeWritesNeverStall) {
    constexpr std::int32_t kChunk = 1048000;
    const auto data = Pattern(3 * kChunk + 1000, 2);
    first->SetEncodeMode(_MEMORY);
    first->QuerySettings();
    ASSERT_TRUE(first->WriteBuffer(data.data(), 1000));
    EXPECT_FALSE(first->WriteBuffer(data.data() + 1000, kChunk));  // no encode yet
    first->Execute();
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        std::size_t at = 1000;
        while (at < data.size() && !stop.load()) {
            if (first->WriteBuffer(data.data() + at, kChunk)) {
                at += kChunk;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        first->WriteBuffer(nullptr, 0);
    });
    const bool ended = PumpUntil([&] { return !first->IsEncoding(); }, std::chrono::seconds(30));
    stop.store(true);
    if (!ended) first->AbortEncode();
    producer.join();
    ASSERT_TRUE(ended);
    EXPECT_EQ(firstEvents.events.back(), "finish false");
    const auto pulled = fakegogo::MemoryData();
    ASSERT_GE(pulled.size(), data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), pulled.begin()));
}

// A construction that fails after the worker exists ends the worker and gives the library
// back; it never hangs.
TEST_F(TwoOwnersTest, FailedWindowEndsTheConstructionCleanly) {
    const std::int32_t refs = binding::GogoDLLRefCount;
    AllocateNotifyWindow = [](platform::WindowProc) -> platform::HWnd {
        throw std::runtime_error("no window");
    };
    auto made = std::async(std::launch::async, [] {
        try {
            TGogoTea t;
            return std::string("constructed");
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
    });
    const bool ready = made.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    AllocateNotifyWindow = platform::AllocateHWnd;
    ASSERT_TRUE(ready) << "the constructor hangs";
    EXPECT_EQ(made.get(), "no window");
    EXPECT_EQ(binding::GogoDLLRefCount, refs);
}

}  // namespace
