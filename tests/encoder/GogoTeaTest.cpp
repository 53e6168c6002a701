// TGogoTea over the stand-in library: defaults, writer checks, tags, queries and the
// set-up's setting codes.

#include "encoder/GogoTea.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <tuple>

#include "binding/Gogodefs.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Shell.h"
#include "tests/encoder/FakeGogo.h"
#include "tests/encoder/TestSupport.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Utf8Path.h"

#if defined(_WIN32)
#include <windows.h>
#endif

using namespace encoder;
using testsupport::PumpUntil;

namespace {

// Runs the statement and passes only if it throws EGogoTeaError whose what() equals the message;
// returning normally records a failure, and any other exception type is not caught here and leaves
// the test. The do/while(0) wrapper lets the macro stand where a single statement is expected, and
// a declaration given as the statement lives and dies inside the try.
#define EXPECT_GOGO_ERROR(stmt, message)                        \
    do {                                                        \
        try {                                                   \
            stmt;                                               \
            ADD_FAILURE() << "no EGogoTeaError: " #stmt;        \
        } catch (const EGogoTeaError& e) {                      \
            EXPECT_EQ(std::string(e.what()), message) << #stmt; \
        }                                                       \
    } while (0)

// Each test gets a fresh component with its default library script. Priority is set to tpNormal
// rather than the component's own default, tpIdle.
class GogoTeaTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fakegogo::Reset();
        tea = std::make_unique<TGogoTea>();
        tea->SetPriority(tpNormal);
        tea->SetSourceFile("/in/take.wav");
        tea->SetDestFile("/out/take.mp3");
        // Clears the log after construction and the setters, so log checks in a test see only the
        // calls the test itself causes.
        fakegogo::ClearLog();
    }
    void TearDown() override {
        // `tea` can be null here if a test reset it and then failed before making a new one. A
        // running encode is aborted and pumped until it has ended before the component is
        // destroyed.
        if (tea && tea->IsEncoding()) {
            tea->AbortEncode();
            PumpUntil([&] { return !tea->IsEncoding(); });
        }
        tea.reset();
    }
    // Starts an encode that runs until aborted.
    void StartEndlessEncode() {
        // An empty script with `after` 0 makes every frame step return 0, so the encode never ends
        // by itself. The 500 µs delay per step keeps the worker from spinning while a test acts on
        // the busy component.
        fakegogo::SetFrames({}, 0);
        fakegogo::SetFrameDelayMicroseconds(500);
        tea->Execute();
        ASSERT_TRUE(tea->IsEncoding());
    }

    std::unique_ptr<TGogoTea> tea;
};

// A stack-built component, separate from the fixture's, so the fixture's SetUp changes (priority,
// paths) do not show.
TEST_F(GogoTeaTest, NewComponentHasItsDefaults) {
    TGogoTea t;
    EXPECT_EQ(t.BitRate(), 128);
    EXPECT_EQ(t.EncodeType(), _JOINT);
    EXPECT_EQ(t.Frequency(), 100);
    EXPECT_EQ(t.VBRLevel(), 5);
    EXPECT_EQ(t.Priority(), tpIdle);
    EXPECT_EQ(t.Processors(), 1);
    EXPECT_EQ(t.Emphasis(), _NO_EMPH);
    EXPECT_FALSE(t.UsePsyAnalize());
    EXPECT_FALSE(t.UseLPF());
    EXPECT_FALSE(t.UseVBR());
    // The four default units make bits 0x0F. Bits 0x10 and 0x20 stay clear, so the set-up test's
    // default codes 14 and 15 are 0.
    EXPECT_EQ(t.Optimization(), (TSetOfUseUnit{_USE_MMX, _USE_3DNOW, _USE_KNI, _USE_EX_3DNOW}));
    EXPECT_EQ(t.Optimization().Bits(), 0x0F);
    EXPECT_EQ(t.EncodeFormat(), _FORMAT_OF_MP3);
    EXPECT_EQ(t.EncodeMode(), _FILE);
    EXPECT_EQ(t.SourceFile(), "");
    EXPECT_EQ(t.DestinationFile(), "");
    EXPECT_EQ(t.DLLPath(), binding::GogoDLLPath);
    EXPECT_EQ(t.AllFrames(), 0);
    EXPECT_EQ(t.EncodeResult(), 0);
    EXPECT_FALSE(t.IsEncoding());
    EXPECT_EQ(t.ExtFilter(), (TExtFilter{false, 55, 70}));
    EXPECT_EQ(t.VBRBitrate(), (TVBRBitrate{false, 40, 128}));
    EXPECT_EQ(t.MSSetting(), (TMSSetting{false, 75, 66}));
}

// Each case writes to a fresh component. A refused write must throw kMsgOutOfRange and leave the
// whole value untouched, so `holds` still finds the defaults, Enabled included.
TEST_F(GogoTeaTest, WriterChecks) {
    struct Case {
        const char* name;
        std::function<void(TGogoTea&)> write;
        bool accepted;
        std::function<bool(const TGogoTea&)> holds;  // afterwards
    };
    const Case cases[] = {
        {"Frequency 0", [](TGogoTea& t) { t.SetFrequency(0); }, false,
         [](const TGogoTea& t) { return t.Frequency() == 100; }},
        {"Frequency 1", [](TGogoTea& t) { t.SetFrequency(1); }, true,
         [](const TGogoTea& t) { return t.Frequency() == 1; }},
        {"VBRLevel 10", [](TGogoTea& t) { t.SetVBRLevel(10); }, false,
         [](const TGogoTea& t) { return t.VBRLevel() == 5; }},
        {"VBRLevel -1", [](TGogoTea& t) { t.SetVBRLevel(-1); }, false,
         [](const TGogoTea& t) { return t.VBRLevel() == 5; }},
        {"VBRLevel 9", [](TGogoTea& t) { t.SetVBRLevel(9); }, true,
         [](const TGogoTea& t) { return t.VBRLevel() == 9; }},
        {"MSSetting Threshold 101",
         [](TGogoTea& t) {
             // Threshold 101 is one past the largest value that is accepted: 100 passes in the
             // next case. Because the struct is refused as a whole, Enabled stays false.
             t.SetMSSetting({true, 101, 50});
         },
         false,
         [](const TGogoTea& t) {
             return t.MSSetting() == TMSSetting{false, 75, 66};
         }},
        {"MSSetting 100 and 0",
         [](TGogoTea& t) {
             t.SetMSSetting({true, 100, 0});
         },
         true,
         [](const TGogoTea& t) {
             return t.MSSetting() == TMSSetting{true, 100, 0};
         }},
        {"ExtFilter High 101",
         [](TGogoTea& t) {
             t.SetExtFilter({true, 0, 101});
         },
         false,
         [](const TGogoTea& t) {
             return t.ExtFilter() == TExtFilter{false, 55, 70};
         }},
        {"ExtFilter Low -1",
         [](TGogoTea& t) {
             t.SetExtFilter({true, -1, 10});
         },
         false,
         [](const TGogoTea& t) {
             return t.ExtFilter() == TExtFilter{false, 55, 70};
         }},
        {"ExtFilter.Low 200 member-wise", [](TGogoTea& t) { t.ExtFilter().Low = 200; }, true,
         [](const TGogoTea& t) {
             // Writing a field through the reference ExtFilter() returns skips the writer's range
             // check, so Low 200 is kept even though SetExtFilter refuses 101.
             return t.ExtFilter() == TExtFilter{false, 200, 70};
         }},
        {"VBRBitrate Low -1",
         [](TGogoTea& t) {
             t.SetVBRBitrate({true, -1, 320});
         },
         false,
         [](const TGogoTea& t) {
             return t.VBRBitrate() == TVBRBitrate{false, 40, 128};
         }},
        {"VBRBitrate 0 and 999",
         [](TGogoTea& t) {
             t.SetVBRBitrate({true, 0, 999});
         },
         true,
         [](const TGogoTea& t) {
             return t.VBRBitrate() == TVBRBitrate{true, 0, 999};
         }},
        {"BitRate 100 (judged by the library)", [](TGogoTea& t) { t.SetBitrate(100); }, true,
         [](const TGogoTea& t) { return t.BitRate() == 100; }},
    };
    // The BitRate case is accepted with no check at all: 100 is stored as given, and it is left to
    // the library to judge it.
    for (const Case& c : cases) {
        TGogoTea t;
        if (c.accepted) {
            EXPECT_NO_THROW(c.write(t)) << c.name;
        } else {
            EXPECT_GOGO_ERROR(c.write(t), kMsgOutOfRange);
        }
        EXPECT_TRUE(c.holds(t)) << c.name;
    }
}

// Every writer, including Initialize and QuerySettings, must throw kMsgBusy during an encode and
// change nothing. SetPriority is the one setter the test expects to still work mid-encode.
TEST_F(GogoTeaTest, WritersRefuseWhileEncodingButPriorityApplies) {
    StartEndlessEncode();
    const std::function<void(TGogoTea&)> writers[] = {
        [](TGogoTea& t) { t.SetFrequency(5); },
        [](TGogoTea& t) { t.SetSourceFile("x"); },
        [](TGogoTea& t) { t.SetDestFile("x"); },
        [](TGogoTea& t) { t.SetProcessors(2); },
        [](TGogoTea& t) { t.SetEmphasis(_CCITT_EMPH); },
        [](TGogoTea& t) { t.SetUsePsy(true); },
        [](TGogoTea& t) { t.SetUseLPF16(true); },
        [](TGogoTea& t) { t.SetUseVBR(true); },
        [](TGogoTea& t) { t.SetVBRLevel(1); },
        [](TGogoTea& t) { t.SetSetOfUseUnit({}); },
        [](TGogoTea& t) { t.SetEncodeFormat(_FORMAT_OF_RIFF_WAVE); },
        [](TGogoTea& t) { t.SetEncodeMode(_MEMORY); },
        [](TGogoTea& t) { t.SetEncodeType(_MONO); },
        [](TGogoTea& t) { t.SetBitrate(320); },
        [](TGogoTea& t) {
            t.SetExtFilter({true, 1, 2});
        },
        [](TGogoTea& t) {
            t.SetVBRBitrate({true, 1, 2});
        },
        [](TGogoTea& t) {
            t.SetMSSetting({true, 1, 2});
        },
        [](TGogoTea& t) { t.Initialize(); },
        [](TGogoTea& t) { t.QuerySettings(); },
    };
    // The values read back afterwards are the ones set in SetUp or the defaults, showing the
    // refused writes did not partly apply.
    for (const auto& write : writers) EXPECT_GOGO_ERROR(write(*tea), kMsgBusy);
    EXPECT_EQ(tea->Frequency(), 100);
    EXPECT_EQ(tea->SourceFile(), "/in/take.wav");
    EXPECT_EQ(tea->BitRate(), 128);
    EXPECT_EQ(tea->EncodeMode(), _FILE);

    // Priority changes during the encode and reaches the worker at once.
    tea->SetPriority(tpLower);
    EXPECT_EQ(tea->Priority(), tpLower);
    // Only log entries made after this point count, so frames that ran at the old priority cannot
    // satisfy the wait. The encode is endless, so new frame steps keep arriving until the lowered
    // priority shows up.
    const std::size_t seen = fakegogo::Log().size();
    ASSERT_TRUE(PumpUntil([&] {
        const auto log = fakegogo::Log();
        for (std::size_t i = seen; i < log.size(); ++i)
#if defined(_WIN32)
            // THREAD_PRIORITY_BELOW_NORMAL
            if (log[i].name == "processFrame" && log[i].windowsPriority == -1) return true;
#else
            // tpLower is expected to show as nice value 5 on the worker. On Windows, the fake
            // records GetThreadPriority, which reads -1.
            if (log[i].name == "processFrame" && log[i].nice == 5) return true;
#endif
        return false;
    }));
}

// Tags must have a positive size and non-null data; a refused tag leaves nothing queued.
TEST_F(GogoTeaTest, TagsAreCopiedCheckedAndReplaced) {
    std::uint8_t none = 0;
    EXPECT_GOGO_ERROR(tea->AddRmpTagInfo({0, &none}), kMsgOutOfRange);
    EXPECT_GOGO_ERROR(tea->AddRmpTagInfo({4, nullptr}), kMsgOutOfRange);
    EXPECT_GOGO_ERROR(tea->SetID3TagInfo({-1, &none}), kMsgOutOfRange);
    EXPECT_EQ(tea->PendingRmpTags(), 0u);

    for (const char* text : {"first", "second"}) {
        auto block = std::make_unique<std::uint8_t[]>(16);
        std::memcpy(block.get(), text, std::strlen(text));
        tea->AddRmpTagInfo({static_cast<std::int32_t>(std::strlen(text)), block.get()});
        // Overwriting the caller's block after adding it must not matter, because the component
        // keeps its own copy. The set-up test checks the copied bytes when they reach the library.
        std::memset(block.get(), 'X', 16);  // the caller's block may change or go at once
    }
    ASSERT_EQ(tea->PendingRmpTags(), 2u);

    std::uint8_t a[] = {'a', 'a'}, b[] = {'b', 'b', 'b'};
    tea->SetID3TagInfo({2, a});
    tea->SetID3TagInfo({3, b});
    EXPECT_EQ(tea->PendingID3Tag().Size, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(tea->PendingID3Tag().Data), 3), "bbb");
    // A second SetID3TagInfo replaces the first rather than adding to it, and the stored Data
    // points to a copy, not to the caller's array.
    EXPECT_NE(tea->PendingID3Tag().Data, b);

    // DisposeTags drops both the queued RMP tags and the ID3 block, leaving a zero size and a null
    // pointer.
    tea->DisposeTags();
    EXPECT_EQ(tea->PendingRmpTags(), 0u);
    EXPECT_EQ(tea->PendingID3Tag().Size, 0);
    EXPECT_EQ(tea->PendingID3Tag().Data, nullptr);
}

// Nothing is cached: each query calls the library again, so a changed script shows at once.
TEST_F(GogoTeaTest, QueriesAskTheLibraryEveryTime) {
    fakegogo::SetVersion(0x0230, "fake 2.48");
    fakegogo::SetUnits(0x0A);
    EXPECT_EQ(tea->VersionString(), "fake 2.48");
    EXPECT_EQ(tea->VersionCode(), 0x0230u);
    EXPECT_EQ(tea->UnitStates(), 0x0Au);
    fakegogo::SetVersion(0x0231, "changed", 0);
    EXPECT_EQ(tea->VersionCode(), 0x0231u);
    // A non-zero status from the library turns every query into an empty string or 0, whatever
    // values the script holds.
    fakegogo::SetVersion(0x0231, "refused", 2);
    fakegogo::SetUnits(0xFF, 1);
    EXPECT_EQ(tea->VersionString(), "");
    EXPECT_EQ(tea->VersionCode(), 0u);
    EXPECT_EQ(tea->UnitStates(), 0u);
}

// A designing component neither binds nor counts a reference to the library. Its queries return
// empty values, and QuerySettings and Execute return without throwing or starting anything.
TEST_F(GogoTeaTest, DesignModeBindsNothing) {
    fakegogo::ClearLog();
    const std::int32_t refs = binding::GogoDLLRefCount;
    {
        TGogoTea t(nullptr, /*designing=*/true);
        EXPECT_EQ(binding::GogoDLLRefCount, refs);
        EXPECT_EQ(t.VersionString(), "");
        EXPECT_EQ(t.VersionCode(), 0u);
        EXPECT_EQ(t.UnitStates(), 0u);
        EXPECT_EQ(t.DLLPath(), "");
        EXPECT_EQ(TGogoTea::CurrentGogoTea(), nullptr);
        // These calls must log nothing; this is checked after the block closes, once destruction
        // has also run.
        t.QuerySettings();
        t.Execute();
        EXPECT_FALSE(t.IsEncoding());
    }
    EXPECT_TRUE(fakegogo::Log().empty());
    EXPECT_EQ(binding::GogoDLLRefCount, refs);
}

TEST_F(GogoTeaTest, CurrentComponentIsTheNewestLiveOne) {
    EXPECT_EQ(TGogoTea::CurrentGogoTea(), tea.get());
    {
        TGogoTea second;
        EXPECT_EQ(TGogoTea::CurrentGogoTea(), &second);
        EXPECT_EQ(binding::GogoDLLRefCount, 2);
    }
    // Destroying the current one clears the pointer instead of leaving it dangling.
    EXPECT_EQ(TGogoTea::CurrentGogoTea(), nullptr);
    // The reference count tracks live components: it is 2 while `second` exists and drops back to
    // 1, the fixture's, once it goes.
    EXPECT_EQ(binding::GogoDLLRefCount, 1);
}

// A plain TEST, so no fixture component holds the library. A library that cannot be found must
// make the constructor throw kMsgCannotInitDll without leaving a reference counted.
TEST(GogoTeaNoLibraryTest, ConstructionFailsWithoutALoadableLibrary) {
    const std::string saved = binding::GogoDLLName;
    binding::GogoDLLName = "libtovanek-no-such-gogo.so";
    ASSERT_EQ(binding::GogoDLLRefCount, 0);  // no component of another test is alive
    // The declaration is the statement: constructing `t` inside the macro's try is what must
    // throw.
    EXPECT_GOGO_ERROR(TGogoTea t, kMsgCannotInitDll);
    EXPECT_EQ(binding::GogoDLLRefCount, 0);
    binding::GogoDLLName = saved;
}

// ---- The set-up ----

using Codes = std::vector<std::vector<std::intptr_t>>;

// Setting codes with the pointer values blanked, for comparison.
Codes Blanked() {
    // Codes 1, 2, 16 and 27 carry a pointer (a path or tag bytes) in their third value, and that
    // pointer changes from run to run. Zeroing it makes the lists comparable; the text itself is
    // checked separately from the log.
    Codes out = fakegogo::SettingCodes();
    for (auto& c : out) {
        if (c[0] == 1 || c[0] == 2 || c[0] == 16 || c[0] == 27) c[2] = 0;
    }
    return out;
}

// The setting codes for a default component under version 0 and unit bits 0x2E, in the order they
// are passed. The cases below patch entries by index: index 0 is code 1, index 1 is code 2,
// indexes 5 to 8 are codes 10 to 13, and index 11 is code 17.
Codes DefaultCodes() {
    return {{1, 0, 0},  {2, 0, 0},  {8, 0, 0},  {4, 128, 0}, {9, 0, 0},  {10, 1, 0}, {11, 1, 0},
            {12, 1, 0}, {13, 1, 0}, {14, 0, 0}, {15, 0, 0},  {17, 0, 0}, {3, 2, 0},  {19, 1, 0}};
}

// Appends the codes that only a newer library version receives after the default run.
Codes With(Codes base, const Codes& tail) {
    base.insert(base.end(), tail.begin(), tail.end());
    return base;
}

// Each case resets the fake, sets the version and unit bits, configures a fresh component, and
// compares the setting codes one QuerySettings passes. The version values decide which extra codes
// follow the defaults: 0x0230 passes both gates, 0x022F and 0x0226 pass only gate B, and 0x0225
// and 0x0130 pass neither.
TEST_F(GogoTeaTest, SetUpPassesTheSettingCodesInOrder) {
    struct Case {
        const char* name;
        std::uint32_t version;
        std::uint32_t units;
        std::function<void(TGogoTea&)> configure;
        Codes expected;
    };
    std::uint8_t tagBytes[] = {'r', 'm', 'p'};
    const Case cases[] = {
        {"defaults, neither gate", 0, 0x2E, [](TGogoTea&) {}, DefaultCodes()},
        {"unit bits 0", 0, 0, [](TGogoTea&) {},
         [] {
             Codes c = DefaultCodes();
             // With library unit bits 0, codes 10 to 13 are all passed as 0, even though the
             // component still asks for all four units.
             for (int i = 5; i <= 8; ++i) c[i][1] = 0;
             return c;
         }()},
        {"units MMX and EX_3DNOW only, SPC1 and SPC2 as given", 0, 0x22,
         [](TGogoTea& t) { t.SetSetOfUseUnit(TSetOfUseUnit::FromBits(0x3F)); },
         [] {
             Codes c = DefaultCodes();
             // Library bits 0x22 keep codes 10 and 13 and clear 11 and 12. Codes 14 and 15 follow
             // the component's own bits 0x10 and 0x20 from FromBits(0x3F), whatever the library
             // reports.
             c[5][1] = 1, c[6][1] = 0, c[7][1] = 0, c[8][1] = 1, c[9][1] = 1, c[10][1] = 1;
             return c;
         }()},
        {"a destination that must not be replaced", 0, 0x2E,
         [](TGogoTea& t) { t.SetReplaceDestination(false); },
         [] {
             Codes c = DefaultCodes();
             // Refusing to replace the destination is passed as value 1 of code 2.
             c[1][1] = 1;
             return c;
         }()},
        {"emphasis CCITT passes 3", 0, 0x2E, [](TGogoTea& t) { t.SetEmphasis(_CCITT_EMPH); },
         [] {
             Codes c = DefaultCodes();
             // Emphasis is passed as code 17; CCITT gives 3 here, and 50/15 gives 1 in the next
             // case.
             c[11][1] = 3;
             return c;
         }()},
        {"emphasis 50/15 passes 1", 0, 0x2E, [](TGogoTea& t) { t.SetEmphasis(_5015MS_EMPH); },
         [] {
             Codes c = DefaultCodes();
             c[11][1] = 1;
             return c;
         }()},
        {"VBR off: no 18 and no 30 under gate A", 0x0230, 0x2E,
         [](TGogoTea& t) {
             t.SetVBRBitrate({true, 64, 256});
         },
         With(DefaultCodes(), {{26, 0, 0}})},
        {"VBR on under gate A", 0x0230, 0x2E,
         [](TGogoTea& t) {
             t.SetUseVBR(true);
             t.SetVBRLevel(7);
             t.SetVBRBitrate({true, 64, 256});
         },
         [] {
             Codes c = DefaultCodes();
             // Code 18 carries the VBR level and is inserted after the first five codes, ahead of
             // the unit codes. Code 30 with the VBR bit-rate bounds comes only when VBR is on and
             // gate A holds; code 26 follows last.
             c.insert(c.begin() + 5, {18, 7, 0});
             return With(c, {{30, 64, 256}, {26, 0, 0}});
         }()},
        {"ExtFilter and MSSetting under gate A", 0x0230, 0x2E,
         [](TGogoTea& t) {
             // Only Enabled is switched on, so codes 31 and 32 carry the default bounds 55/70 and
             // 75/66.
             t.ExtFilter().Enabled = true;
             t.MSSetting().Enabled = true;
         },
         With(DefaultCodes(), {{31, 55, 70}, {32, 75, 66}, {26, 0, 0}})},
        {"ExtFilter below gate A, gate B holds", 0x022F, 0x2E,
         [](TGogoTea& t) { t.ExtFilter().Enabled = true; }, With(DefaultCodes(), {{26, 0, 0}})},
        {"gate A needs the major part", 0x0130, 0x2E,
         [](TGogoTea& t) { t.ExtFilter().Enabled = true; }, DefaultCodes()},
        {"ID3 block with MP3 under gate B", 0x0226, 0x2E,
         [&](TGogoTea& t) {
             // Under gate B, with MP3 output, the ID3 block is passed as code 16 after the format
             // code 26, with value1 set to its size.
             t.SetID3TagInfo({3, tagBytes});
         },
         With(DefaultCodes(), {{26, 0, 0}, {16, 3, 0}})},
        {"RIFF WAVE under gate B", 0x0226, 0x2E,
         [](TGogoTea& t) { t.SetEncodeFormat(_FORMAT_OF_RIFF_WAVE); },
         With(DefaultCodes(), {{26, 1, 0}})},
        {"RIFF RMP with three tags under gate B", 0x0226, 0x2E,
         [&](TGogoTea& t) {
             // For RIFF RMP, the RMP tags go as one code 27 each, in the order added, with sizes
             // 1, 2 and 3. The ID3 block set here produces no code 16.
             t.SetEncodeFormat(_FORMAT_OF_RIFF_RMP);
             t.SetID3TagInfo({3, tagBytes});
             for (std::int32_t n = 1; n <= 3; ++n) t.AddRmpTagInfo({n, tagBytes});
         },
         With(DefaultCodes(), {{26, 2, 0}, {27, 1, 0}, {27, 2, 0}, {27, 3, 0}})},
        {"tags dropped when gate B fails", 0x0225, 0x2E,
         [&](TGogoTea& t) {
             // Below gate B, neither the format code nor any tag code is passed. The tags are
             // still consumed, as the pending checks after QuerySettings show.
             t.SetEncodeFormat(_FORMAT_OF_RIFF_RMP);
             t.AddRmpTagInfo({3, tagBytes});
             t.SetID3TagInfo({3, tagBytes});
         },
         DefaultCodes()},
        {"memory mode", 0, 0x2E, [](TGogoTea& t) { t.SetEncodeMode(_MEMORY); },
         [] {
             Codes c = DefaultCodes();
             // Memory mode changes code 1's value1 from 0 to 2; the text it carries is checked
             // against a fixed string further down.
             c[0] = {1, 2, 0};
             return c;
         }()},
        {"channel mode, bit rate, processors, psy, LPF", 0, 0x2E,
         [](TGogoTea& t) {
             t.SetEncodeType(_DUALCHANNEL);
             t.SetBitrate(320);
             t.SetProcessors(2);
             t.SetUsePsy(true);
             t.SetUseLPF16(true);
         },
         [] {
             Codes c = DefaultCodes();
             // Five changed settings show up in five entries: code 8 becomes 1, code 4 carries
             // 320, code 9 becomes 1, code 3 becomes 4 and code 19 becomes 2.
             c[2][1] = 1, c[3][1] = 320, c[4][1] = 1, c[12][1] = 4, c[13][1] = 2;
             return c;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakegogo::Reset();
        fakegogo::SetVersion(c.version, "fake");
        fakegogo::SetUnits(c.units);
        fakegogo::SetAllFrames(321);
        TGogoTea t;
        t.SetSourceFile("/in/take.wav");
        t.SetDestFile("/out/take.mp3");
        c.configure(t);
        // The log is cleared after configuring, so only the calls made by QuerySettings are
        // compared.
        fakegogo::ClearLog();
        t.QuerySettings();

        // The order is fixed: initializeWork first, the setting codes, then detectConfigure and
        // finally getConfigure with code 15. After that, AllFrames holds the fake's 321 frames.
        EXPECT_EQ(Blanked(), c.expected);
        const auto log = fakegogo::Log();
        ASSERT_GE(log.size(), 3u);
        EXPECT_EQ(log.front().name, "initializeWork");
        EXPECT_EQ(log[log.size() - 2].name, "detectConfigure");
        EXPECT_EQ(log.back().name, "getConfigure");
        EXPECT_EQ(log.back().code, 15);
        EXPECT_EQ(t.AllFrames(), 321);
        EXPECT_EQ(t.EncodeResult(), 0);
        // A successful set-up consumes all pending tags, whether or not the version let them reach
        // the library.
        EXPECT_EQ(t.PendingRmpTags(), 0u);
        EXPECT_EQ(t.PendingID3Tag().Size, 0);
        for (const auto& call : log) {
            if (call.name != "setConfigure") continue;
            if (call.code == 1 && call.value1 == 0) {
                EXPECT_EQ(call.text, "/in/take.wav");
            }
            if (call.code == 1 && call.value1 == 2) {
                EXPECT_EQ(call.text, "-1,16,44100,2");
            }
            if (call.code == 2) {
                EXPECT_EQ(call.text, "/out/take.mp3");
            }
            if (call.code == 27 || call.code == 16) {
                // Each tag code carries the first value1 bytes of "rmp", which checks that the
                // copied bytes reached the library intact.
                EXPECT_EQ(call.text, std::string("rmp").substr(0, call.value1));
            }
        }
        // A component already configured refuses a second QuerySettings as busy.
        EXPECT_GOGO_ERROR(t.QuerySettings(), kMsgBusy);  // configured already
    }
}

// The failure step decides which error is thrown and whether the tags survive.
TEST_F(GogoTeaTest, SetUpFailures) {
    std::uint8_t tag[] = {1, 2};
    fakegogo::SetInitializeStatus(3);
    tea->AddRmpTagInfo({2, tag});
    // A failed initializeWork throws kMsgNoFpu, stores the library's status 3 as EncodeResult, and
    // passes no setting codes.
    EXPECT_GOGO_ERROR(tea->QuerySettings(), kMsgNoFpu);
    EXPECT_EQ(tea->EncodeResult(), 3);
    EXPECT_TRUE(fakegogo::SettingCodes().empty());
    // Because this failure comes before any setting codes, the queued tag is still pending.
    EXPECT_EQ(tea->PendingRmpTags(), 1u);

    fakegogo::SetInitializeStatus(0);
    fakegogo::SetDetectStatus(5);
    EXPECT_GOGO_ERROR(tea->QuerySettings(), kMsgBadSettings);
    EXPECT_EQ(tea->EncodeResult(), 5);
    // A failure at detectConfigure comes after the codes were passed, so the tags are already
    // consumed and the status 5 is kept as the result.
    EXPECT_EQ(tea->PendingRmpTags(), 0u);

#if !defined(_WIN32)  // no exception crosses a 32-bit MinGW DLL's edge (EncodeThreadTest)
    // A throwing detectConfigure is reported as kMsgBadSettings with result 10. The earlier
    // failure did not leave the component counted as configured, since it is not refused as busy.
    fakegogo::SetDetectStatus(fakegogo::kThrow);
    EXPECT_GOGO_ERROR(tea->QuerySettings(), kMsgBadSettings);  // not refused as configured
    EXPECT_EQ(tea->EncodeResult(), 10);
#endif

    // Execute in file mode passes the refusal on and starts nothing.
    fakegogo::ClearLog();
    // With detectConfigure still throwing, Execute throws the same error. Pumping for 150 ms then
    // confirms that no worker ran a frame.
    EXPECT_GOGO_ERROR(tea->Execute(), kMsgBadSettings);
    EXPECT_FALSE(tea->IsEncoding());
    testsupport::PumpFor(std::chrono::milliseconds(150));
    for (const auto& call : fakegogo::Log()) EXPECT_NE(call.name, "processFrame");
}

// The paths the library is handed: the program's own (UTF-8) to an instance of ours; to
// the classic entry points of a foreign library on Windows, forms of the ANSI code page
// (the short name of a source the code page cannot spell), and a destination whose own
// name the code page cannot spell is refused before the library sees it.
TEST_F(GogoTeaTest, PathsAsTheLibraryTakesThem) {
    // Builds a real folder and source file with names outside ASCII, so the code-page conversion
    // has something to act on.
    testing_support::TempFolder temp("tovanek-paths");
    const std::string folder = platform::JoinPath(temp.Path(), "한국어");
    ASSERT_TRUE(platform::CreateFolderTree(folder));
    const std::string source = platform::JoinPath(folder, "😀.wav");
    std::ofstream(testing_support::FsPath(source)) << "RIFF";
    auto pathsGiven = [] {
        std::vector<std::string> paths;
        for (const auto& call : fakegogo::Log())
            if (call.name == "setConfigure" && (call.code == 1 || call.code == 2))
                paths.push_back(call.text);
        return paths;
    };
    // The code-page branch applies only to the classic entry points, and only when the conversion
    // changes the source path. Otherwise the paths must reach the library unchanged.
    const bool codePage = !FAKE_GOGO_INSTANCES && platform::CodePagePath(source, true) != source;

    tea->SetSourceFile(source);
    tea->SetDestFile(platform::JoinPath(folder, "out.mp3"));
    fakegogo::ClearLog();
    tea->QuerySettings();
    const std::vector<std::string> given = pathsGiven();
    ASSERT_EQ(given.size(), 2u);
    if (!codePage) {
        EXPECT_EQ(given, (std::vector<std::string>{source, platform::JoinPath(folder, "out.mp3")}));
    } else {
#if defined(_WIN32)
        // The ANSI forms must contain no '?' in place of characters the code page lacks. The
        // source form must name an existing file; the destination keeps its file name and its
        // folder must exist.
        for (const std::string& path : given) {
            EXPECT_EQ(path.find('?'), std::string::npos) << path;
        }
        EXPECT_NE(::GetFileAttributesA(given[0].c_str()), INVALID_FILE_ATTRIBUTES) << given[0];
        EXPECT_EQ(platform::FileNamePart(given[1]), "out.mp3");
        EXPECT_NE(::GetFileAttributesA(platform::FolderOfFile(given[1]).c_str()),
                  INVALID_FILE_ATTRIBUTES)
            << given[1];
#endif
    }
    // Ends the configured set-up and makes a new component, so the second QuerySettings starts
    // unconfigured.
    tea->EndEncoder();
    tea.reset();
    tea = std::make_unique<TGogoTea>();

    // A destination named in characters the code page lacks.
    tea->SetSourceFile(source);
    tea->SetDestFile(platform::JoinPath(folder, "😀.mp3"));
    fakegogo::ClearLog();
    if (codePage) {
        EXPECT_GOGO_ERROR(tea->QuerySettings(), kMsgBadSettings);
        // The destination is refused before any path reaches the library, with a status that names
        // the destination as the cause.
        EXPECT_EQ(tea->EncodeResult(), kStatusDestinationNameNotInCodePage);
        EXPECT_TRUE(pathsGiven().empty());
        // Nor a source without a short name to stand for it.
        tea->SetSourceFile(platform::JoinPath(folder, "없는.wav"));
        tea->SetDestFile(platform::JoinPath(folder, "out.mp3"));
        // This source file was never created, so it has no short name and is refused with the
        // source's own status.
        EXPECT_GOGO_ERROR(tea->QuerySettings(), kMsgBadSettings);
        EXPECT_EQ(tea->EncodeResult(), kStatusSourceNameNotInCodePage);
    } else {
        // Without code-page conversion, the same destination is passed as given.
        tea->QuerySettings();
        EXPECT_EQ(pathsGiven().back(), platform::JoinPath(folder, "😀.mp3"));
        tea->EndEncoder();
    }
}

// An abort with no encode running must queue nothing; the 200 ms pump gives any posted event time
// to arrive.
TEST_F(GogoTeaTest, AbortWhileIdlePostsNothing) {
    testsupport::EventLog events;
    events.Attach(*tea);
    tea->AbortEncode();
    testsupport::PumpFor(std::chrono::milliseconds(200));
    EXPECT_TRUE(events.events.empty());
}

}  // namespace
