// Several components in one process, over the stand-in library. Over a library with
// instances each component encodes on its own, side by side with the others; over a
// foreign library without them the library's single encode belongs to one component at a
// time. Either way memory input reaches the component that encodes, and construction
// and large writes never hang.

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

[[maybe_unused]] std::size_t CountCalls(const std::string& name) {
    std::size_t n = 0;
    for (const auto& c : fakegogo::Log()) n += c.name == name;
    return n;
}

// The calls that reached one encoder of the library (0: the classic entry points).
[[maybe_unused]] std::vector<fakegogo::Call> CallsOf(std::uintptr_t instance) {
    std::vector<fakegogo::Call> out;
    for (const auto& c : fakegogo::Log())
        if (c.instance == instance) out.push_back(c);
    return out;
}

// The encoder whose set-up named this destination.
[[maybe_unused]] std::uintptr_t EncoderWritingTo(const std::string& destination) {
    for (const auto& c : fakegogo::Log())
        if (c.name == "setConfigure" && c.code == 2 && c.text == destination) return c.instance;
    return ~std::uintptr_t{0};
}

[[maybe_unused]] std::size_t FramesOf(std::uintptr_t instance) {
    std::size_t n = 0;
    for (const auto& c : CallsOf(instance)) n += c.name == "processFrame";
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

TEST_F(TwoOwnersTest, LibraryTellsWhetherComponentsEncodeSideBySide) {
    EXPECT_EQ(TGogoTea::LibraryHasInstances(), FAKE_GOGO_INSTANCES != 0);
    EXPECT_EQ(first->HasOwnInstance(), FAKE_GOGO_INSTANCES != 0);
    EXPECT_EQ(second->HasOwnInstance(), FAKE_GOGO_INSTANCES != 0);
    EXPECT_FALSE(TGogoTea(nullptr, /*designing=*/true).HasOwnInstance());
}

#if FAKE_GOGO_INSTANCES

// Two components encode at the same time, each on an instance of its own: its set-up on
// the owner's thread, its frame steps and its close on its own worker, with its own
// paths; nothing of either reaches the classic entry points.
TEST_F(TwoOwnersTest, ComponentsEncodeSideBySideEachOnItsOwnInstance) {
    EventLog secondEvents;
    secondEvents.Attach(*second);
    fakegogo::SetFrames({}, 0);  // both run until told otherwise below
    fakegogo::SetFrameDelayMicroseconds(1000);
    first->Execute();
    second->Execute();  // not refused: the first encodes on another instance
    EXPECT_TRUE(first->IsEncoding());
    EXPECT_TRUE(second->IsEncoding());
    ASSERT_TRUE(PumpUntil([] { return fakegogo::MostFramesAtOnce() >= 2; }));
    fakegogo::SetFrames({}, 1);
    ASSERT_TRUE(PumpUntil([&] { return !first->IsEncoding() && !second->IsEncoding(); }));
    EXPECT_EQ(firstEvents.events.back(), "finish false");
    EXPECT_EQ(secondEvents.events.back(), "finish false");
    EXPECT_EQ(first->EncodeResult(), 0);
    EXPECT_EQ(second->EncodeResult(), 0);

    const std::uintptr_t a = EncoderWritingTo("/out/first.mp3");
    const std::uintptr_t b = EncoderWritingTo("/out/second.mp3");
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    std::vector<std::uint64_t> workers;
    for (const auto& [instance, source] : {std::pair{a, "/in/first.wav"}, {b, "/in/second.wav"}}) {
        SCOPED_TRACE(source);
        std::vector<std::string> steps;
        std::uint64_t worker = 0;
        for (const auto& c : CallsOf(instance)) {
            if (c.name == "setConfigure") {
                if (c.code == 1) {
                    EXPECT_EQ(c.text, source);
                }
                EXPECT_EQ(c.threadTag, fakegogo::CurrentThreadTag());
                continue;
            }
            if (steps.empty() || steps.back() != c.name) steps.push_back(c.name);
            if (c.name == "processFrame" || c.name == "closeCoder" || c.name == "endCoder") {
                if (worker == 0) worker = c.threadTag;
                EXPECT_EQ(c.threadTag, worker) << c.name;
            } else {
                EXPECT_EQ(c.threadTag, fakegogo::CurrentThreadTag()) << c.name;
            }
        }
        EXPECT_EQ(steps, (std::vector<std::string>{"createInstance", "initializeWork",
                                                   "detectConfigure", "getConfigure",
                                                   "processFrame", "closeCoder", "endCoder"}));
        EXPECT_NE(worker, fakegogo::CurrentThreadTag());
        workers.push_back(worker);
    }
    EXPECT_NE(workers[0], workers[1]);
    for (const auto& c : CallsOf(0))
        EXPECT_TRUE(c.name == "getUnitStates" || c.name == "getVersion") << c.name;
}

// In memory mode each encode takes the bytes of its own component's ring, while both run.
TEST_F(TwoOwnersTest, EachEncodeTakesItsOwnComponentsMemoryInput) {
    EventLog secondEvents;
    secondEvents.Attach(*second);
    first->SetEncodeMode(_MEMORY);
    second->SetEncodeMode(_MEMORY);
    first->QuerySettings();
    second->QuerySettings();
    first->Execute();
    second->Execute();
    const auto dataA = Pattern(4608 * 8, 1);
    const auto dataB = Pattern(4608 * 8, 77);
    for (std::size_t at = 0; at < dataA.size(); at += 4608 * 2) {
        ASSERT_TRUE(first->WriteBuffer(dataA.data() + at, 4608 * 2));
        ASSERT_TRUE(second->WriteBuffer(dataB.data() + at, 4608 * 2));
        ASSERT_TRUE(PumpUntil([&] {
            return fakegogo::MemoryBytesPulled() == static_cast<std::int64_t>(2 * (at + 4608 * 2));
        }));
    }
    ASSERT_TRUE(first->WriteBuffer(nullptr, 0));
    ASSERT_TRUE(second->WriteBuffer(nullptr, 0));
    ASSERT_TRUE(PumpUntil([&] { return !first->IsEncoding() && !second->IsEncoding(); }));
    EXPECT_EQ(firstEvents.events.back(), "finish false");
    EXPECT_EQ(secondEvents.events.back(), "finish false");
    EXPECT_EQ(fakegogo::MemoryDataOf(EncoderWritingTo("/out/first.mp3")), dataA);
    EXPECT_EQ(fakegogo::MemoryDataOf(EncoderWritingTo("/out/second.mp3")), dataB);
}

// Destroying a component in the middle of its encode closes and frees its instance; the
// other component's encode goes on to its end.
TEST_F(TwoOwnersTest, DestroyingOneComponentLeavesTheOtherEncoding) {
    fakegogo::SetFrames({}, 0);
    fakegogo::SetFrameDelayMicroseconds(500);
    first->Execute();
    second->Execute();
    const std::uintptr_t a = EncoderWritingTo("/out/first.mp3");
    const std::uintptr_t b = EncoderWritingTo("/out/second.mp3");
    ASSERT_TRUE(PumpUntil([&] { return FramesOf(a) >= 2 && FramesOf(b) >= 2; }));
    EXPECT_EQ(fakegogo::LiveInstances(), 2);
    first.reset();
    EXPECT_EQ(fakegogo::LiveInstances(), 1);
    const auto calls = CallsOf(a);
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[calls.size() - 3].name, "closeCoder");
    EXPECT_EQ(calls[calls.size() - 2].name, "endCoder");
    EXPECT_EQ(calls.back().name, "destroyInstance");

    const std::size_t framesNow = FramesOf(b);
    ASSERT_TRUE(PumpUntil([&] { return FramesOf(b) >= framesNow + 3; }));
    EXPECT_TRUE(second->IsEncoding());
    fakegogo::SetFrames({}, 1);
    ASSERT_TRUE(PumpUntil([&] { return !second->IsEncoding(); }));
    EXPECT_EQ(second->EncodeResult(), 0);
}

// A component whose instance the library could not make falls back on the classic entry
// points, which such components share one at a time; components with an instance go on
// beside it.
TEST_F(TwoOwnersTest, ComponentsWithoutAnInstanceShareTheClassicEncode) {
    fakegogo::SetCreateInstanceStatus(11);  // out of memory
    TGogoTea third, fourth;
    fakegogo::SetCreateInstanceStatus(0);
    EXPECT_FALSE(third.HasOwnInstance());
    EXPECT_FALSE(fourth.HasOwnInstance());
    third.SetSourceFile("/in/third.wav");
    third.SetDestFile("/out/third.mp3");
    fourth.SetSourceFile("/in/fourth.wav");
    fourth.SetDestFile("/out/fourth.mp3");

    third.SetEncodeMode(_MEMORY);
    third.QuerySettings();
    EXPECT_EQ(EncoderWritingTo("/out/third.mp3"), 0u);
    EXPECT_BUSY(fourth.QuerySettings());
    first->Execute();  // its own instance: not held up by the classic encode
    ASSERT_TRUE(PumpUntil([&] { return !first->IsEncoding(); }));
    EXPECT_EQ(first->EncodeResult(), 0);

    third.Execute();
    ASSERT_TRUE(third.WriteBuffer(nullptr, 0));
    ASSERT_TRUE(PumpUntil([&] { return !third.IsEncoding(); }));
    fourth.Execute();
    ASSERT_TRUE(PumpUntil([&] { return !fourth.IsEncoding(); }));
    EXPECT_EQ(fourth.EncodeResult(), 0);
    EXPECT_EQ(EncoderWritingTo("/out/fourth.mp3"), 0u);
}

#else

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

#endif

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
