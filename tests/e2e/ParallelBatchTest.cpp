// Both batches with several files at once (JOBS above 1): the real encoder library on
// instances of its own, and a stand-in for the decoder's instances that runs on the
// decodes' threads. What the user sees must be what a run of one file at a time shows:
// outputs, questions in list order, stops, failures, deletions.

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <set>

#include "framework/StopSignals.h"
#include "tests/e2e/BatchFixture.h"

namespace batch_tests {
namespace {

using framework::IDCANCEL;
using framework::IDNO;
using framework::IDYES;

constexpr std::uint32_t kSecond = 44100;

class ParallelBatchTest : public BatchTest {
  protected:
    ParallelBatchTest() {
        app::Calls().SeveralEncodesAtOnce = [] { return true; };
        decoder.Install();
        // Stops from outside the window arrive through the main thread's queue.
        framework::ResetStopSignals();
        framework::InstallStopSignals();
    }
    ~ParallelBatchTest() override {
        form->GogoTea->OnProgress = progress;
        framework::ResetStopSignals();
    }

    // Records which component reported, and when each file's first and last progress
    // came (the very last, at the end of the input, may come after the batch has ended,
    // when an extra component no longer reports).
    void WatchEncodes() {
        form->GogoTea->OnProgress = [this](encoder::TGogoTea* sender, std::int32_t now,
                                           std::int32_t all) {
            progress(sender, now, all);
            senders.insert(sender);
            const auto t = std::chrono::steady_clock::now();
            if (now == 0) starts[sender->SourceFile()] = t;
            ends[sender->SourceFile()] = t;
        };
    }
    std::vector<std::string> MakeWavs(const std::vector<std::string>& names,
                                      std::uint32_t frames = kSecond) {
        std::vector<std::string> paths;
        std::uint32_t extra = 0;
        for (const std::string& n : names) {
            WriteWav(P(n), frames + extra);
            extra += 1152 * 3;  // files of different lengths
            paths.push_back(P(n));
        }
        return paths;
    }

    FakeInstances decoder;
    const encoder::TGogoTeaProgressEvent progress = form->GogoTea->OnProgress;
    std::set<const encoder::TGogoTea*> senders;
    std::map<std::string, std::chrono::steady_clock::time_point> starts, ends;
};

TEST_F(ParallelBatchTest, SeveralEncodesAtOnceWriteWhatOneAtATimeWrites) {
    const std::vector<std::string> names = {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav", "f.wav"};
    const std::vector<std::string> sources = MakeWavs(names);
    std::vector<std::string> alone;
    app::JobsSetting = 1;
    Wavs(sources);
    form->RunBatches();
    for (const std::string& n : names) {
        const std::string mp3 = P(n.substr(0, 1) + ".mp3");
        alone.push_back(ReadText(mp3));
        RemoveAll(mp3);
    }

    app::Tally = {};
    view.tracks.clear();
    app::JobsSetting = 4;
    WatchEncodes();
    Wavs(sources);
    form->RunBatches();
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_FALSE(alone[i].empty());
        EXPECT_TRUE(ReadText(P(names[i].substr(0, 1) + ".mp3")) == alone[i]);
    }
    EXPECT_GT(senders.size(), 1u) << "encodes ran on more than one component";
    // A status line of text names every running file, and is given back at the end.
    std::vector<std::string> details;
    for (const std::string& entry : renderer.Log()) {
        if (entry.starts_with("detail FmMain|")) details.push_back(entry.substr(14));
    }
    ASSERT_FALSE(details.empty());
    EXPECT_TRUE(std::any_of(details.begin(), details.end(), [](const std::string& d) {
        return d.find(".wav, ") != std::string::npos;
    }));
    EXPECT_EQ(details.back(), "");
    EXPECT_EQ(app::Tally.converted, 6);
    EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});
    // The view follows the earliest file: its counter never goes back.
    EXPECT_TRUE(std::is_sorted(
        view.tracks.begin(), view.tracks.end(),
        [](const std::string& a, const std::string& b) { return std::stoi(a) < std::stoi(b); }));
    EXPECT_EQ(view.tracks.back(), "6 / 6");
}

// Questions and failures come in list order, each before its file starts; the answer
// that stops lets what runs finish and starts nothing after it; deletion is per file.
TEST_F(ParallelBatchTest, EncodeQuestionsFailuresAndStopsInListOrder) {
    app::JobsSetting = 2;
    DeleteSources(true);
    std::vector<std::string> sources = MakeWavs({"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"});
    WriteText(P("b.wav"), "not a wav file at all");
    WriteText(P("c.mp3"), "old c");
    WriteText(P("e.mp3"), "old e");
    Wavs(sources);
    // b fails: go on; c exists: keep it; e exists: stop.
    renderer.ScriptAnswers({IDYES, IDNO, IDCANCEL});
    form->RunBatches();
    const std::vector<std::string> texts = DialogTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].rfind(P("b.wav") + ": ", 0), 0u) << texts[0];
    EXPECT_EQ(texts[1].rfind(P("c.mp3"), 0), 0u) << texts[1];
    EXPECT_EQ(texts[2].rfind(P("e.mp3"), 0), 0u) << texts[2];
    EXPECT_TRUE(ReadText(P("c.mp3")) == "old c");
    EXPECT_TRUE(ReadText(P("e.mp3")) == "old e");
    EXPECT_TRUE(Exists(P("a.mp3")));
    EXPECT_TRUE(Exists(P("d.mp3")));
    // Converted sources are deleted; a failed, a kept and a stopped one stay.
    EXPECT_EQ((std::vector<bool>{Exists(P("a.wav")), Exists(P("b.wav")), Exists(P("c.wav")),
                                 Exists(P("d.wav")), Exists(P("e.wav"))}),
              (std::vector<bool>{false, true, true, false, true}));
    EXPECT_EQ(app::Tally.converted, 2);
    EXPECT_EQ(app::Tally.failed, 1);
    EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});
}

// A file's pause holds no component: while one file pauses, another encodes.
TEST_F(ParallelBatchTest, PausesOverlapEncodes) {
    app::JobsSetting = 2;
    app::SleepSetting = 150;
    const std::vector<std::string> sources = MakeWavs({"a.wav", "b.wav", "c.wav"}, 20 * kSecond);
    WatchEncodes();
    Wavs(sources);
    form->RunBatches();
    EXPECT_EQ(app::Tally.converted, 3);
    // b's encode began before a's ended, and c's pause began while a or b encoded: c
    // began less than a pause after the first of them ended.
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_LT(starts[sources[1]], ends[sources[0]]);
    const auto firstEnd = std::min(ends[sources[0]], ends[sources[1]]);
    EXPECT_LT(starts[sources[2]], firstEnd + std::chrono::milliseconds(150));
}

// The close box and a stop-now abandon every running encode: no output, no temporary
// file, every source kept, and nothing after them starts.
TEST_F(ParallelBatchTest, AStopAbandonsEveryRunningEncode) {
    for (const bool closeBox : {true, false}) {
        SCOPED_TRACE(closeBox ? "close box" : "SIGTERM");
        FreshRun();
        app::JobsSetting = 2;
        DeleteSources(true);
        const std::vector<std::string> sources =
            MakeWavs({"a.wav", "b.wav", "c.wav"}, 60 * kSecond);
        bool stopped = false;
        form->GogoTea->OnProgress = [&](encoder::TGogoTea* sender, std::int32_t now,
                                        std::int32_t all) {
            progress(sender, now, all);
            senders.insert(sender);
            if (stopped || now == 0 || senders.size() < 2) return;
            stopped = true;
            if (closeBox) form->UserClose();
            if (!closeBox) framework::RaiseStop(SIGTERM);
        };
        Wavs(sources);
        form->RunBatches();
        ASSERT_TRUE(stopped);
        for (const char* n : {"a", "b", "c"}) {
            EXPECT_FALSE(Exists(P(std::string(n) + ".mp3"))) << n;
            EXPECT_TRUE(Exists(P(std::string(n) + ".wav"))) << n;
        }
        EXPECT_EQ(app::Tally.converted, 0);
        EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});
        DrainQueue();
        senders.clear();
    }
}

// A library that runs one encode per process means one file at a time, whatever JOBS says.
TEST_F(ParallelBatchTest, ALibraryWithoutInstancesEncodesOneAtATime) {
    app::Calls().SeveralEncodesAtOnce = [] { return false; };
    app::JobsSetting = 4;
    WatchEncodes();
    Wavs(MakeWavs({"a.wav", "b.wav", "c.wav"}));
    form->RunBatches();
    EXPECT_EQ(app::Tally.converted, 3);
    EXPECT_EQ(senders, std::set<const encoder::TGogoTea*>{form->GogoTea.get()});
}

TEST_F(ParallelBatchTest, DecodesRunAtOnceAndAreJudgedInListOrder) {
    app::JobsSetting = 3;
    DeleteSources(true);
    for (const char* n : {"m1", "m2", "m3", "m4", "m5", "m6"})
        WriteText(P(std::string(n) + ".mp3"), "x");
    decoder.failing = {"m2.mp3"};
    Mp3s({P("m1.mp3"), P("m2.mp3"), P("m3.mp3"), P("m4.mp3"), P("m5.mp3"), P("m6.mp3")});
    renderer.ScriptAnswers({IDYES});  // m2 failed: go on
    form->RunBatches();
    EXPECT_EQ(decoder.mostRunning, 3);
    EXPECT_EQ(decoder.begun, (std::vector<std::string>{"m1.mp3", "m2.mp3", "m3.mp3", "m4.mp3",
                                                       "m5.mp3", "m6.mp3"}));
    const std::vector<std::string> texts = DialogTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind(P("m2.mp3") + ": ", 0), 0u) << texts[0];
    for (const char* n : {"m1", "m3", "m4", "m5", "m6"}) {
        EXPECT_TRUE(Exists(P(std::string(n) + ".wav"))) << n;
        EXPECT_FALSE(Exists(P(std::string(n) + ".mp3"))) << n;
    }
    EXPECT_TRUE(Exists(P("m2.mp3")));
    EXPECT_FALSE(Exists(P("m2.wav")));
    EXPECT_EQ(app::Tally.converted, 5);
    EXPECT_EQ(app::Tally.failed, 1);
    EXPECT_TRUE(decoder.live.empty()) << "every instance is given back";
}

TEST_F(ParallelBatchTest, DecodeQuestionsInListOrderAndAStopLetsRunningFilesFinish) {
    app::JobsSetting = 2;
    for (const char* n : {"m1", "m2", "m3", "m4", "m5"}) WriteText(P(std::string(n) + ".mp3"), "x");
    WriteText(P("m2.wav"), "old 2");
    WriteText(P("m4.wav"), "old 4");
    Mp3s({P("m1.mp3"), P("m2.mp3"), P("m3.mp3"), P("m4.mp3"), P("m5.mp3")});
    renderer.ScriptAnswers({IDNO, IDCANCEL});
    form->RunBatches();
    const std::vector<std::string> texts = DialogTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].rfind(P("m2.wav"), 0), 0u);
    EXPECT_EQ(texts[1].rfind(P("m4.wav"), 0), 0u);
    EXPECT_EQ(ReadText(P("m2.wav")), "old 2");
    EXPECT_EQ(ReadText(P("m4.wav")), "old 4");
    EXPECT_TRUE(Exists(P("m1.wav")));
    EXPECT_TRUE(Exists(P("m3.wav")));  // began before m4's question: it finishes
    EXPECT_FALSE(Exists(P("m5.wav")));
    EXPECT_EQ(decoder.begun, (std::vector<std::string>{"m1.mp3", "m3.mp3"}));
    EXPECT_TRUE(decoder.unfinished.empty());
}

TEST_F(ParallelBatchTest, AStopNowAbandonsEveryRunningDecode) {
    app::JobsSetting = 3;
    DeleteSources(true);
    decoder.steps = 200;
    for (const char* n : {"m1", "m2", "m3", "m4"}) WriteText(P(std::string(n) + ".mp3"), "x");
    std::atomic<int> firstPolls{0};
    decoder.atFirstPoll = [&](const std::string&) {
        if (++firstPolls == 3) framework::RaiseStop(SIGTERM);
    };
    Mp3s({P("m1.mp3"), P("m2.mp3"), P("m3.mp3"), P("m4.mp3")});
    form->RunBatches();
    EXPECT_EQ(decoder.begun, (std::vector<std::string>{"m1.mp3", "m2.mp3", "m3.mp3"}));
    EXPECT_EQ(std::set<std::string>(decoder.unfinished.begin(), decoder.unfinished.end()),
              (std::set<std::string>{"m1.mp3", "m2.mp3", "m3.mp3"}));
    for (const char* n : {"m1", "m2", "m3", "m4"}) {
        EXPECT_FALSE(Exists(P(std::string(n) + ".wav"))) << n;
        EXPECT_TRUE(Exists(P(std::string(n) + ".mp3"))) << n;
    }
    EXPECT_TRUE(decoder.live.empty());
}

// A decode's pause (WAIT) holds no instance: the next file decodes meanwhile.
TEST_F(ParallelBatchTest, DecodePausesOverlapDecodes) {
    app::JobsSetting = 2;
    app::WaitSetting = 300;
    for (const char* n : {"m1", "m2", "m3"}) WriteText(P(std::string(n) + ".mp3"), "x");
    Mp3s({P("m1.mp3"), P("m2.mp3"), P("m3.mp3")});
    form->RunBatches();
    EXPECT_EQ(app::Tally.converted, 3);
    EXPECT_EQ(decoder.mostRunning, 2);
    // m3 began while m1 or m2 still paused after its decode.
    const auto firstEnd = std::min(decoder.finishedAt["m1.mp3"], decoder.finishedAt["m2.mp3"]);
    EXPECT_LT(decoder.beganAt["m3.mp3"], firstEnd + std::chrono::milliseconds(300));
    EXPECT_TRUE(decoder.live.empty());
}

}  // namespace
}  // namespace batch_tests
