// The MP3-to-WAV batch over a fake decoder that records its calls.

#include <gtest/gtest.h>

#include "tests/e2e/BatchFixture.h"

namespace batch_tests {
namespace {

using framework::IDCANCEL;
using framework::IDNO;
using framework::IDYES;
using Calls = std::vector<std::string>;

class DecodeBatchTest : public BatchTest {
  protected:
    DecodeBatchTest() { decoder.Install(); }
    // The calls of one file that opens, decodes in two polls and completes.
    Calls OneFile(const std::string& source, const std::string& destination) const {
        // The tests compare this list for exact equality, so any decoder call added to, dropped
        // from or moved within DecodeMp3List's handling of one file breaks them; the source is
        // opened twice, first to read its options and then to decode.
        return {"close", "open " + source, "options 0 0 44100",
                "close", "open " + source, "begin " + destination,
                "poll",  "poll",           "result"};
    }
    FakeDecoder decoder;
};

// The same list is run twice: first with deletion off and a pause setting, then with deletion on,
// a read-only source and a negative pause setting.
TEST_F(DecodeBatchTest, CallOrderWithAndWithoutDeletion) {
    WriteText(P("a.mp3"), "x");
    WriteText(P("b.mp3"), "x");
    Mp3s({P("a.mp3"), P("b.mp3")});
    // One pause of this length is expected for each file, so two files give {250, 250}.
    app::WaitSetting = 250;
    form->DecodeMp3List();
    // "startup" is recorded once per batch, before the first file's calls.
    Calls expected = {"startup"};
    for (const char* n : {"a", "b"}) {
        const Calls file = OneFile(P(std::string(n) + ".mp3"), P(std::string(n) + ".wav"));
        expected.insert(expected.end(), file.begin(), file.end());
    }
    // With deletion off, the last file's "result" ends the record; the extra close only appears in
    // the second run.
    EXPECT_EQ(decoder.calls, expected) << "no close after the last file";
    EXPECT_EQ(sleeps, (std::vector<std::int32_t>{250, 250}));
    EXPECT_EQ(view.tracks, (std::vector<std::string>{"1 / 2", "2 / 2"}));
    EXPECT_EQ(view.names, (std::vector<std::string>{"a.mp3", "b.mp3"}));

    decoder.calls.clear();
    DeleteSources(true);
    // Read-only, so the deletion also has to clear the attribute.
    fs::permissions(P("a.mp3"), fs::perms::owner_read);
    Mp3s({P("a.mp3")});
    app::WaitSetting = -1;
    sleeps.clear();
    form->DecodeMp3List();
    expected = {"startup"};
    const Calls file = OneFile(P("a.mp3"), P("a.wav"));
    expected.insert(expected.end(), file.begin(), file.end());
    // With deletion on, one more close follows the file's result call.
    expected.push_back("close");
    EXPECT_EQ(decoder.calls, expected);
    EXPECT_FALSE(Exists(P("a.mp3"))) << "read-only, deleted after its attributes were reset";
    EXPECT_TRUE(sleeps.empty()) << "a negative WAIT is no pause";
}

// Index 6 of the record is the file's "begin" call: startup at 0, then close, open, options,
// close, open, begin.
TEST_F(DecodeBatchTest, Destinations) {
    struct Case {
        const char* source;
        bool beside;
        std::string folder;
        std::string destination;
    };
    fs::create_directory(P("out"));
    // The extension is replaced whatever its case, only the last extension is replaced, and a
    // chosen folder is joined as it stands, so a trailing separator doubles.
    const Case cases[] = {
        {"/m/a.mp3", true, "", "/m/a.wav"},
        {"/a.mp3", true, "", "//a.wav"},  // a root keeps its separator, then one more
        {"/m/Live.MP3", true, "", "/m/Live.wav"},
        {"/m/a.b.mp3", true, "", "/m/a.b.wav"},
        {"/m/a.mp3", false, P("out"), P("out/a.wav")},
        {"/m/a.mp3", false, P("out/"), P("out//a.wav")},
        {"/m/a.mp3", false, "", "/m/a.wav"},  // no folder chosen: beside the source
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        if (c.beside) {
            form->rdo_onaji->SetChecked(true);
        } else {
            SaveTo(c.folder);
        }
        decoder.calls.clear();
        // None of these sources exists on disk; the fake decoder opens nothing, so only the
        // computed destination matters.
        Mp3s({HostPath(c.source)});
        form->DecodeMp3List();
        // This guards the index 6 read below.
        ASSERT_GE(decoder.calls.size(), 7u);
        EXPECT_EQ(decoder.calls[6], "begin " + HostPath(c.destination));
    }
}

// openResults are consumed one per open call across both files. The first file uses two opens, so
// the third entry is the second file's first open. The second file then records 2 calls (close,
// open), 5 (up to the second open) or 6 (up to begin) before the batch stops.
TEST_F(DecodeBatchTest, OpenAndBeginFailuresStopTheBatch) {
    struct Case {
        std::vector<std::int32_t> opens;  // results of the open calls
        std::int32_t begin;
        const char* suffix;
        std::size_t fileCalls;  // calls made for the second file
    };
    const Case cases[] = {
        {{1, 1, 0}, 1, " File Open Error!!", 2},     // second file, first open
        {{1, 1, 1, 0}, 1, " File Open Error!!", 5},  // second file, second open
        {{1, 1, 1, 1}, 0, " Decode Error!!", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suffix);
        // The open results are consumed, so each case needs a new fake and a new Install.
        decoder = FakeDecoder{};
        decoder.Install();
        decoder.openResults = c.opens;
        // A single poll per file, which makes the first file's record 8 calls; with the deletion
        // close the total is 1 + 8 + 1 + fileCalls, e.g. 16 when begin fails.
        decoder.polls = {1000};
        int begins = 0;
        if (c.begin == 0) {
            // The first file's output begins; the second's does not.
            app::Calls().DecoderBeginWavOutput = [&](const char* path) {
                decoder.calls.push_back(std::string("begin ") + path);
                decoder.pollIndex = 0;
                return ++begins == 1 ? 1 : 0;
            };
        }
        WriteText(P("a.mp3"), "x");
        WriteText(P("b.mp3"), "x");
        DeleteSources(true);
        Mp3s({P("a.mp3"), P("b.mp3"), P("c.mp3")});
        renderer.ClearCalls();
        form->DecodeMp3List();
        // Exactly one box: a failed open or begin is reported without a question, and the batch
        // stops.
        ASSERT_EQ(renderer.Calls().size(), 1u);
        EXPECT_EQ(renderer.Calls()[0].text, P("b.mp3") + c.suffix)
            << "the source, not the destination";
        EXPECT_EQ(renderer.Calls()[0].caption, "ErrorMessage");
        // 0x30 is MB_OK | MB_ICONEXCLAMATION: a notice with only an OK button.
        EXPECT_EQ(renderer.Calls()[0].flags, 0x30u);
        EXPECT_FALSE(Exists(P("a.mp3"))) << "converted and deleted before the failure";
        EXPECT_TRUE(Exists(P("b.mp3")));
        // startup + the first file (8 calls and its close) + the second file's calls.
        EXPECT_EQ(decoder.calls.size(), 1 + 8 + 1 + c.fileCalls);
        // The third file is never opened after the stop.
        for (const auto& call : decoder.calls) EXPECT_EQ(call.find("c.mp3"), std::string::npos);
    }
}

// The position is poll * 100 / total, truncated. For example 999 of 1000 gives 99, and 2 of 3
// gives 66. A total of zero or less leaves the bar at the 0 it was reset to.
TEST_F(DecodeBatchTest, ProgressFromPolls) {
    struct Case {
        std::int32_t total;
        std::vector<std::int32_t> polls;
        std::vector<int> positions;  // after the reset to 0 at the start
    };
    const Case cases[] = {
        {1000, {250, 500, 999, 1000}, {0, 25, 50, 99, 100}},
        {3, {1, 2, 3}, {0, 33, 66, 100}},
        {0, {5, 10}, {0}},  // no length: the bar stays
        {-4, {5, 10}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        decoder.totalLength = c.total;
        decoder.polls = c.polls;
        decoder.calls.clear();
        // Starting at 77 makes the reset to 0 at the start of the file show up as a change.
        form->prog_main->SetPosition(77);
        view.positions.clear();
        Mp3s({P("a.mp3")});
        form->DecodeMp3List();
        std::vector<int> distinct;
        // Consecutive repeats are collapsed, so only the changes of position are compared.
        for (int p : view.positions)
            if (distinct.empty() || distinct.back() != p) distinct.push_back(p);
        EXPECT_EQ(distinct, c.positions);
        // Polling continues until the fake reports the end, even when the length is unusable.
        EXPECT_EQ(std::count(decoder.calls.begin(), decoder.calls.end(), "poll"),
                  static_cast<long>(c.polls.size()))
            << "polls until the decoder reports the end";
    }
}

// The existing a.wav is read-only. Yes decodes over it, No skips to b.mp3, Cancel ends the batch,
// and 0 (the box could not be shown) acts as Yes.
TEST_F(DecodeBatchTest, OverwriteAnswers) {
    struct Case {
        int answer;
        bool decodedA;  // a.mp3's output began
        bool decodedB;
    };
    const Case cases[] = {
        {IDYES, true, true}, {IDNO, false, true}, {IDCANCEL, false, false}, {0, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        WriteText(P("a.wav"), "old");
        fs::permissions(P("a.wav"), fs::perms::owner_read);
        decoder.calls.clear();
        Mp3s({P("a.mp3"), P("b.mp3")});
        renderer.ClearCalls();
        renderer.ScriptAnswers({c.answer});
        form->DecodeMp3List();
        ASSERT_EQ(renderer.Calls().size(), 1u);
        EXPECT_EQ(renderer.Calls()[0].text,
                  P("a.wav") + T(" はすでに存在します。上書きしますか？"));
        EXPECT_EQ(renderer.Calls()[0].caption, T("確認"));
        // 0x23 is MB_YESNOCANCEL | MB_ICONQUESTION.
        EXPECT_EQ(renderer.Calls()[0].flags, 0x23u);
        auto began = [&](const std::string& d) {
            return std::find(decoder.calls.begin(), decoder.calls.end(), "begin " + d) !=
                   decoder.calls.end();
        };
        EXPECT_EQ(began(P("a.wav")), c.decodedA);
        EXPECT_EQ(began(P("b.wav")), c.decodedB);
        // Never deleted ahead: only a finished output replaces it (the fake writes none).
        EXPECT_EQ(ReadText(P("a.wav")), "old");
        // An agreed (or unasked) replacement lets the output replace it; a free
        // destination must stay free for the output.
        std::vector<std::int32_t> modes;
        if (c.decodedA) modes.push_back(VBMP3_OUTPUT_REPLACE);
        if (c.decodedB) modes.push_back(VBMP3_OUTPUT_NOREPLACE);
        // outputModes records the mode of each begun output in order: replace for the agreed
        // a.wav, no-replace for the free b.wav.
        EXPECT_EQ(decoder.outputModes, modes);
        decoder.outputModes.clear();
        // This clears the read-only a.wav so the next case starts from the same state.
        RemoveAll(P("a.wav"));
    }
}

// A folder named like the output cannot be removed even after Yes. The second box ends the batch
// before any file is opened, so only "startup" is recorded.
TEST_F(DecodeBatchTest, AFolderInTheWayStopsTheBatch) {
    fs::create_directory(P("a.wav"));
    Mp3s({P("a.mp3"), P("b.mp3")});
    renderer.ScriptAnswers({IDYES});
    form->DecodeMp3List();
    ASSERT_EQ(renderer.Calls().size(), 2u);
    EXPECT_EQ(renderer.Calls()[1].text,
              P("a.wav") + T("を削除できませんでした。処理を中止します。"));
    EXPECT_EQ(decoder.calls, (Calls{"startup"}));
}

TEST_F(DecodeBatchTest, FailedSourceDeletionAsksWhetherToGoOn) {
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        decoder.calls.clear();
        // Every deletion fails, so with Yes the second file's deletion asks again; that is why two
        // answers are scripted for IDYES.
        app::Calls().DeleteFile = [](const std::string&) { return false; };
        DeleteSources(true);
        Mp3s({P("a.mp3"), P("b.mp3")});
        renderer.ClearCalls();
        renderer.ScriptAnswers(std::vector<int>(answer == IDYES ? 2 : 1, answer));
        form->DecodeMp3List();
        ASSERT_GE(renderer.Calls().size(), 1u);
        EXPECT_EQ(renderer.Calls()[0].text, P("a.mp3") + T("削除失敗しました。処理を続けますか？"));
        EXPECT_EQ(renderer.Calls()[0].caption, "Error Msg");
        // 0x34 is MB_YESNO | MB_ICONEXCLAMATION.
        EXPECT_EQ(renderer.Calls()[0].flags, 0x34u);
        const bool second = std::find(decoder.calls.begin(), decoder.calls.end(),
                                      "begin " + P("b.wav")) != decoder.calls.end();
        EXPECT_EQ(second, answer == IDYES);
    }
}

// For each unfinished result the MP3 is kept although deletion is on, and the box names the source
// and the reason. Yes goes on to b.mp3, which fails the same way and shows a second box; No stops.
TEST_F(DecodeBatchTest, AnIncompleteWavNeverLeadsToTheDeletionOfItsMp3) {
    struct Case {
        std::int32_t result;
        const char* reason;
    };
    const Case cases[] = {
        {VBMP3_RESULT_DECODE_ERROR, "最後まで読めません"},
        {VBMP3_RESULT_WRITE_ERROR, "WAV ファイルを書き込めません"},
        {VBMP3_RESULT_NONE, "書き終わっていません"},
        {VBMP3_RESULT_TOO_LARGE, "4 GB の上限を超える"},
        {VBMP3_RESULT_NO_AUDIO, "音声がありません"},
    };
    for (int answer : {IDYES, IDNO}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.reason);
            // lastResult applies to every file, not just the first.
            decoder.lastResult = c.result;
            decoder.calls.clear();
            WriteText(P("a.mp3"), "x");
            DeleteSources(true);
            Mp3s({P("a.mp3"), P("b.mp3")});
            renderer.ClearCalls();
            renderer.ScriptAnswers({answer});
            form->DecodeMp3List();
            EXPECT_TRUE(Exists(P("a.mp3")));
            ASSERT_EQ(renderer.Calls().size(), answer == IDYES ? 2u : 1u);
            const auto& box = renderer.Calls()[0];
            // rfind with position 0 is a starts-with test.
            EXPECT_EQ(box.text.rfind(P("a.mp3") + ": ", 0), 0u) << box.text;
            EXPECT_NE(box.text.find(T(c.reason)), std::string::npos) << box.text;
            EXPECT_EQ(box.caption, "ErrorMessage");
            EXPECT_EQ(box.flags, 0x34u);
            const bool second = std::find(decoder.calls.begin(), decoder.calls.end(),
                                          "begin " + P("b.wav")) != decoder.calls.end();
            EXPECT_EQ(second, answer == IDYES);
        }
    }
}

// The close box during a decode: the decoder is closed at its next step (which removes
// its unfinished output), nothing more is polled, the source stays although deletion is
// on, and the next file is not begun.
TEST_F(DecodeBatchTest, TheCloseBoxClosesTheDecoderBetweenTwoSteps) {
    WriteText(P("a.mp3"), "x");
    WriteText(P("b.mp3"), "x");
    // 1000 polls that never reach the end, so only the close box can end this decode.
    decoder.polls = std::vector<std::int32_t>(1000, 1);
    const auto poll = app::Calls().DecoderPoll;
    int polls = 0;
    // The wrapper keeps the fake's poll and queues the close during the third poll, so the close
    // is handled between decoder steps.
    app::Calls().DecoderPoll = [&](std::int32_t* position) {
        if (++polls == 3) renderer.QueueUserAction([this] { form->UserClose(); });
        return poll(position);
    };
    DeleteSources(true);
    Mp3s({P("a.mp3"), P("b.mp3")});
    form->RunBatches();
    const Calls tail(decoder.calls.end() - 2, decoder.calls.end());
    // The close directly follows a poll: nothing is polled once the close is taken.
    EXPECT_EQ(tail, (Calls{"poll", "close"}));
    // At most one poll follows the one that queued the close.
    EXPECT_LE(polls, 4);
    EXPECT_TRUE(Exists(P("a.mp3")));
    EXPECT_EQ(std::count(decoder.calls.begin(), decoder.calls.end(), "begin " + P("b.wav")), 0);
    EXPECT_TRUE(renderer.Calls().empty()) << "no question after a close";
}

}  // namespace
}  // namespace batch_tests
