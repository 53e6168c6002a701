// The WAV-to-MP3 batch over the real encoder library, driven through scripted dialogs.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>

#include "encoder/GogoTea.h"
#include "framework/StopSignals.h"
#include "tests/e2e/BatchFixture.h"

namespace batch_tests {
namespace {

using framework::IDCANCEL;
using framework::IDNO;
using framework::IDYES;

// Short inputs keep each real encode quick.
constexpr std::uint32_t kShort = 11025;  // a quarter of a second

// The fixture is not extended: these tests use the real encoder component, with no fake.
class EncodeBatchTest : public BatchTest {};

// Outputs go beside their sources, with only the last extension replaced whatever its case. No box
// is shown, and no temporary files are left in the folder.
TEST_F(EncodeBatchTest, CountsNamesAndWritesBesideTheSources) {
    for (const char* n : {"a.wav", "Live.WAV", "a.b.wav"}) WriteWav(P(n), kShort);
    Wavs({P("a.wav"), P("Live.WAV"), P("a.b.wav")});
    form->EncodeWavList();
    EXPECT_EQ(view.tracks, (std::vector<std::string>{"1 / 3", "2 / 3", "3 / 3"}));
    EXPECT_EQ(view.names, (std::vector<std::string>{"a.wav", "Live.WAV", "a.b.wav"}));
    for (const char* n : {"a.mp3", "Live.mp3", "a.b.mp3", "a.wav", "Live.WAV", "a.b.wav"})
        EXPECT_TRUE(Exists(P(n))) << n;
    EXPECT_TRUE(renderer.Calls().empty());
    EXPECT_TRUE(Leftovers(dir).empty());
}

TEST_F(EncodeBatchTest, WritesIntoTheChosenFolderJoinedAsItStands) {
    fs::create_directory(P("out"));
    WriteWav(P("a.wav"), kShort);
    WriteText(P("out/a.mp3"), "old");
    // The folder is joined unchanged, giving "out//a.mp3" in both the question and the component's
    // destination.
    SaveTo(P("out/"));  // a folder ending in a separator: two in a row
    Wavs({P("a.wav")});
    renderer.ScriptAnswers({IDNO});
    form->EncodeWavList();
    ASSERT_EQ(renderer.Calls().size(), 1u);
    EXPECT_EQ(renderer.Calls()[0].text,
              P("out//a.mp3") + T(" はすでに存在します。上書きしますか？"));
    EXPECT_EQ(renderer.Calls()[0].caption, T("確認"));
    EXPECT_EQ(renderer.Calls()[0].flags, 0x23u);
    EXPECT_EQ(form->GogoTea->DestinationFile(), P("out//a.mp3"));
}

// a.mp3 is rewritten before each case, so "old" tells whether it was replaced; the sources are
// always kept, because deletion is not turned on here.
TEST_F(EncodeBatchTest, OverwriteAnswers) {
    struct Case {
        int answer;
        bool firstReplaced;  // a.mp3 was encoded anew
        bool secondEncoded;  // the batch went on to b.wav
    };
    const Case cases[] = {
        {IDYES, true, true},
        {IDNO, false, true},
        {IDCANCEL, false, false},
        {0, true, true},  // the box could not be shown: as for a missing destination
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        for (const char* n : {"a.mp3", "b.mp3"}) RemoveAll(P(n));
        WriteWav(P("a.wav"), kShort);
        WriteWav(P("b.wav"), kShort);
        WriteText(P("a.mp3"), "old");
        // The existing comment refers to the read-only attribute, which has to be reset before the
        // file can be replaced.
        fs::permissions(P("a.mp3"), fs::perms::owner_read);  // read-only: reset first
        Wavs({P("a.wav"), P("b.wav")});
        renderer.ClearCalls();
        renderer.ScriptAnswers({c.answer});
        form->EncodeWavList();
        EXPECT_EQ(renderer.Calls().size(), 1u);
        EXPECT_EQ(ReadText(P("a.mp3")) != "old", c.firstReplaced);
        EXPECT_EQ(Exists(P("b.mp3")), c.secondEncoded);
        EXPECT_TRUE(Exists(P("a.wav")) && Exists(P("b.wav")));
    }
}

// Yes agrees to replace, but a folder cannot be deleted. The second box is a plain message with
// its own caption, and b.wav is not encoded.
TEST_F(EncodeBatchTest, AFolderInTheWayCannotBeReplacedAndStopsTheBatch) {
    WriteWav(P("a.wav"), kShort);
    WriteWav(P("b.wav"), kShort);
    fs::create_directory(P("a.mp3"));
    Wavs({P("a.wav"), P("b.wav")});
    renderer.ScriptAnswers({IDYES});
    form->EncodeWavList();
    ASSERT_EQ(renderer.Calls().size(), 2u);
    EXPECT_EQ(renderer.Calls()[1].kind, framework::DialogCall::Kind::ShowMessage);
    EXPECT_EQ(renderer.Calls()[1].text,
              P("a.mp3") + T("を削除できませんでした。処理を中止します。"));
    EXPECT_EQ(renderer.Calls()[1].caption, "Tovanek");
    EXPECT_FALSE(Exists(P("b.mp3")));
}

// With deletion on, a read-only source is still removed after a successful encode; with it off,
// the source stays.
TEST_F(EncodeBatchTest, DeletesSourcesOnlyWhenAskedAndEvenReadOnly) {
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        WriteWav(P("a.wav"), kShort);
        fs::permissions(P("a.wav"), fs::perms::owner_read);
        RemoveAll(P("a.mp3"));
        DeleteSources(on);
        Wavs({P("a.wav")});
        form->EncodeWavList();
        EXPECT_TRUE(Exists(P("a.mp3")));
        EXPECT_EQ(Exists(P("a.wav")), !on);
        RemoveAll(P("a.wav"));
    }
}

TEST_F(EncodeBatchTest, FailedSourceDeletionAsksWhetherToGoOn) {
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        WriteWav(P("a.wav"), kShort);
        WriteWav(P("b.wav"), kShort);
        RemoveAll(P("a.mp3"));
        RemoveAll(P("b.mp3"));
        std::vector<std::string> attempts;
        // Every deletion fails, so with Yes b.wav's deletion asks a second time, which is why two
        // answers are scripted.
        app::Calls().DeleteFile = [&](const std::string& path) {
            attempts.push_back(path);
            return false;
        };
        DeleteSources(true);
        Wavs({P("a.wav"), P("b.wav")});
        renderer.ClearCalls();
        renderer.ScriptAnswers(std::vector<int>(answer == IDYES ? 2 : 1, answer));
        form->EncodeWavList();
        ASSERT_GE(renderer.Calls().size(), 1u);
        EXPECT_EQ(renderer.Calls()[0].text, P("a.wav") + T("削除失敗しました。処理を続けますか？"));
        EXPECT_EQ(renderer.Calls()[0].caption, "Error Msg");
        EXPECT_EQ(renderer.Calls()[0].flags, 0x34u);
        EXPECT_EQ(Exists(P("b.mp3")), answer == IDYES);
        EXPECT_EQ(renderer.Calls().size(), answer == IDYES ? 2u : 1u);
    }
}

// The pause comes after the overwrite question: b.mp3 is answered No, so only a.wav's encode is
// preceded by a 300 ms pause, and a negative setting gives no pause at all.
TEST_F(EncodeBatchTest, PausesBeforeEachEncodeAndNotForANegativeSetting) {
    WriteWav(P("a.wav"), kShort);
    WriteWav(P("b.wav"), kShort);
    WriteText(P("b.mp3"), "old");
    Wavs({P("a.wav"), P("b.wav")});
    app::SleepSetting = 300;
    renderer.ScriptAnswers({IDNO});  // b is skipped: no pause for it
    form->EncodeWavList();
    EXPECT_EQ(sleeps, (std::vector<std::int32_t>{300}));
    sleeps.clear();
    app::SleepSetting = -1;
    RemoveAll(P("a.mp3"));
    Wavs({P("a.wav")});
    form->EncodeWavList();
    EXPECT_TRUE(sleeps.empty());
    EXPECT_TRUE(Exists(P("a.mp3")));
}

// 999 * 1152 + 1152 = 1000 * 1152, so the frame count is exactly 1000. The distinct positions
// after 55 are the multiples of ten from 0 to 100.
TEST_F(EncodeBatchTest, ProgressOfAThousandFrameFileMovesInStepsOfTen) {
    // AllFrames = ceil((N + 1152) / 1152) = 1000 for N = 999 * 1152 samples.
    WriteWav(P("long.wav"), 999 * 1152, 1);
    Wavs({P("long.wav")});
    form->prog_main->SetPosition(55);  // so that the first event's 0 shows as a change
    form->EncodeWavList();
    EXPECT_EQ(form->GogoTea->AllFrames(), 1000);
    std::vector<int> expected = {55};
    for (int p = 0; p <= 100; p += 10) expected.push_back(p);
    // The bar is not reset between files; the handler moves it for every event.
    std::vector<int> distinct;
    for (int p : view.positions)
        if (distinct.empty() || distinct.back() != p) distinct.push_back(p);
    EXPECT_EQ(distinct, expected);
}

// The handler sets now * 100 / all, truncated: 1 * 100 / 3 gives 33. When all is zero or negative,
// the handler leaves the position as it was.
TEST_F(EncodeBatchTest, ProgressHandlerArithmetic) {
    struct Case {
        std::int32_t now, all;
        int before, after;
    };
    const Case cases[] = {
        {1, 3, 50, 33},      // truncated
        {500, 1000, 0, 50},  //
        {5, 0, 42, 42},      // no total: the bar stays
        {5, -1, 42, 42},
    };
    for (const Case& c : cases) {
        form->prog_main->SetPosition(c.before);
        form->GogoTeaProgress(form->GogoTea.get(), c.now, c.all);
        EXPECT_EQ(form->prog_main->Position(), c.after) << c.now << "/" << c.all;
    }
}

// Each bad input gets one box that starts with its path, gives the reason and asks whether to go
// on. No MP3 is written for it, and it is not deleted although deletion is on. good.wav is encoded
// only after Yes.
TEST_F(EncodeBatchTest, BadInputsAreNamedAndTheBatchGoesOnOrStopsAsAnswered) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"missing.wav", [](const std::string&) {}, "ファイルを開けません"},
        {"empty.wav", [](const std::string& p) { WriteText(p, ""); }, "ファイルが空です"},
        {"text.wav", [](const std::string& p) { WriteText(p, "hello, this is not audio at all"); },
         "WAV ファイルではありません"},
        {"cut.wav",
         [](const std::string& p) {
             WriteWav(p, kShort);
             // Cutting the file to 30 bytes leaves it cut short.
             fs::resize_file(p, 30);
         },
         "途中で切れています"},
        {"folder.wav", [](const std::string& p) { fs::create_directory(p); },
         "ファイルではありません"},
        {"silent.wav",
         [](const std::string& p) {
             // An empty data chunk, then a LIST chunk.
             WriteWav(p, 0);
             // The LIST chunk is an 8-byte header with size 4, followed by "INFO": 12 bytes in
             // all. The literal holds NUL bytes, so it is written with an explicit length.
             std::ofstream(p, std::ios::binary | std::ios::app)
                 .write("LIST\x04\x00\x00\x00INFO", 12);
         },
         "WAV ファイルに音声がありません"},
    };
    for (int answer : {IDYES, IDNO}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (answer == IDYES ? " yes" : " no"));
            const std::string bad = P(c.name);
            c.make(bad);
            WriteWav(P("good.wav"), kShort);
            RemoveAll(P("good.mp3"));
            DeleteSources(true);
            Wavs({bad, P("good.wav")});
            renderer.ClearCalls();
            renderer.ScriptAnswers({answer});
            form->EncodeWavList();
            ASSERT_EQ(renderer.Calls().size(), 1u);
            const auto& box = renderer.Calls()[0];
            EXPECT_EQ(box.text.rfind(bad + ": ", 0), 0u) << box.text;
            EXPECT_NE(box.text.find(T(c.reason)), std::string::npos) << box.text;
            EXPECT_NE(box.text.find(T("次のファイルに進みますか？")), std::string::npos);
            EXPECT_EQ(box.caption, "ErrorMessage");
            EXPECT_EQ(box.flags, 0x34u);
            EXPECT_FALSE(
                Exists(P(std::string(c.name).replace(std::string(c.name).size() - 4, 4, ".mp3"))));
            EXPECT_EQ(Exists(P("good.mp3")), answer == IDYES);
            // missing.wav never existed, so only the other inputs can be checked as kept.
            if (std::string(c.name) != "missing.wav") {
                EXPECT_TRUE(Exists(bad)) << "never deleted";
            }
            EXPECT_TRUE(Leftovers(dir).empty());
            RemoveAll(bad);
            // After No, good.wav is never reached and would stay; after Yes, it was converted and
            // deleted.
            if (answer == IDNO) RemoveAll(P("good.wav"));
        }
    }
}

// The chosen folder is a plain file. The box names the destination folder as the problem, and the
// source is kept.
TEST_F(EncodeBatchTest, AnUnwritableDestinationFolderIsNamed) {
    WriteWav(P("a.wav"), kShort);
    WriteText(P("plain"), "a file, not a folder");
    SaveTo(P("plain"));
    Wavs({P("a.wav")});
    renderer.ScriptAnswers({IDYES});
    form->EncodeWavList();
    ASSERT_EQ(renderer.Calls().size(), 1u);
    EXPECT_NE(renderer.Calls()[0].text.find(T("保存先のフォルダがないか、書き込めません")),
              std::string::npos);
    EXPECT_TRUE(Exists(P("a.wav")));
}

// A bit rate of 100 is refused. The component's EGogoTeaError leaves EncodeWavList with the
// component's message, and no output is written.
TEST_F(EncodeBatchTest, ARefusedBitRateLeavesTheBatchWithTheComponentsError) {
    WriteWav(P("a.wav"), kShort);
    Wavs({P("a.wav")});
    app::BitRateSetting = 100;
    try {
        form->EncodeWavList();
        ADD_FAILURE() << "no exception";
    } catch (const encoder::EGogoTeaError& e) {
        EXPECT_EQ(std::string(e.what()), encoder::kMsgBadSettings);
    }
    EXPECT_FALSE(Exists(P("a.mp3")));
}

// Low sample rates at the default 128 kbit/s (and 16 kHz at 320) are converted, at the
// highest rate their MPEG version carries, and the batch goes on to the next file.
TEST_F(EncodeBatchTest, LowSampleRatesAreConvertedAndTheBatchGoesOn) {
    // 8000 Hz mono, 11025 Hz stereo and 16000 Hz stereo each encode with no box. The second batch
    // re-encodes c.wav at 320 kbit/s, where the only box is c.mp3's overwrite question.
    WriteWav(P("a.wav"), 2000, 1, 8000);
    WriteWav(P("b.wav"), 2000, 2, 11025);
    WriteWav(P("c.wav"), 4000, 2, 16000);
    WriteWav(P("d.wav"), kShort);
    Wavs({P("a.wav"), P("b.wav"), P("c.wav"), P("d.wav")});
    form->EncodeWavList();
    app::BitRateSetting = 320;
    Wavs({P("c.wav")});
    renderer.ScriptAnswers({IDYES});
    form->EncodeWavList();
    for (const char* n : {"a.mp3", "b.mp3", "c.mp3", "d.mp3"}) {
        // More than 1000 bytes is taken as a real MP3, not an empty or header-only file.
        EXPECT_GT(fs::file_size(P(n)), 1000u) << n;
    }
    EXPECT_EQ(renderer.Calls().size(), 1u);  // only the overwrite question of c.mp3
}

TEST_F(EncodeBatchTest, ADestinationThatIsTheSourceIsNeverTouched) {
    WriteWav(P("a.wav"), kShort);
    // From here a.mp3 and a.wav name the same file, so overwriting the destination would destroy
    // the source.
    MakeSecondName(P("a.wav"), P("a.mp3"));
    const std::string before = ReadText(P("a.wav"));
    DeleteSources(true);
    Wavs({P("a.wav")});
    renderer.ScriptAnswers({IDYES});
    form->EncodeWavList();
    ASSERT_EQ(renderer.Calls().size(), 1u);
    EXPECT_EQ(renderer.Calls()[0].kind, framework::DialogCall::Kind::ShowMessage);
    EXPECT_EQ(renderer.Calls()[0].text.rfind(P("a.mp3") + T(" は変換元のファイルそのものです"), 0),
              0u);
    // Even with Yes answered and deletion on, the source bytes are unchanged.
    EXPECT_EQ(ReadText(P("a.wav")), before);
}

// Stops that arrive while a long file is being encoded: the close box and a stop-now
// signal abandon it at once (no output, no temporary, the source kept although deletion
// is on); a first Ctrl+C lets it finish. Either way nothing after it is converted.
TEST_F(EncodeBatchTest, StopsDuringAnEncode) {
    for (Stop trigger : kStops) {
        SCOPED_TRACE(static_cast<int>(trigger));
        FreshRun();
        // The fake decoder only shows whether the MP3 batch ran after the stop; c.mp3 must never
        // reach it.
        FakeDecoder decoder;
        decoder.Install();
        RemoveAll(P("a.mp3"));
        // Forty seconds of audio, long enough to stop in the middle.
        WriteWav(P("a.wav"), 44100 * 40);  // long enough to be stopped in the middle
        WriteWav(P("b.wav"), kShort);
        DeleteSources(true);
        Wavs({P("a.wav"), P("b.wav")});
        Mp3s({P("c.mp3")});
        std::optional<std::chrono::steady_clock::time_point> stopped;
        std::int32_t framesAtStop = 0, allFrames = 0;
        // The original handler is kept, to call first and to restore after the run.
        const auto progress = form->GogoTea->OnProgress;
        form->GogoTea->OnProgress = [&](encoder::TGogoTea* sender, std::int32_t now,
                                        std::int32_t all) {
            progress(sender, now, all);
            // The stop fires once, at the first progress event past frame 0.
            if (now == 0 || stopped) return;
            stopped = std::chrono::steady_clock::now();
            framesAtStop = now;
            allFrames = all;
            Fire(trigger);
        };
        // Stops from outside the window arrive through the main thread's queue.
        framework::InstallStopSignals();
        form->RunBatches();
        const auto returned = std::chrono::steady_clock::now();
        form->GogoTea->OnProgress = progress;

        ASSERT_TRUE(stopped);
        // Stopping before half of the frames means that an output which exists afterwards was
        // finished after the stop, not before it.
        ASSERT_LT(framesAtStop, allFrames / 2);
        EXPECT_FALSE(Exists(P("b.mp3")));
        EXPECT_TRUE(Exists(P("b.wav")));
        EXPECT_TRUE(decoder.calls.empty());
        EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});
        if (trigger == Stop::AfterCurrent) {
            EXPECT_TRUE(Exists(P("a.mp3")));
            EXPECT_FALSE(Exists(P("a.wav")));
            EXPECT_EQ(app::Tally.converted, 1);
        } else {
            // An abandoning stop must return within two seconds, not run the encode to its end.
            EXPECT_LT(returned - *stopped, std::chrono::seconds(2));
            EXPECT_FALSE(Exists(P("a.mp3")));
            EXPECT_TRUE(Exists(P("a.wav")));
            EXPECT_EQ(app::Tally.converted, 0);
        }
        EXPECT_EQ(app::Tally.failed, 0);
        // Three files were listed (a.wav, b.wav, c.mp3), and every one not converted counts as
        // skipped.
        EXPECT_EQ(app::Tally.Skipped(), 3 - app::Tally.converted);
        // Stop messages still queued are drained so they do not reach the next trigger's run.
        DrainQueue();
    }
    framework::ResetStopSignals();
}

// A stop that arrives while a question is up (the answer keeps the file): no file starts
// after it, in this batch or the next, whether the stop is a signal, taken before its
// message reaches the main thread, or the close box.
TEST_F(EncodeBatchTest, AStopAtAQuestionStartsNoFileAfterIt) {
    for (Stop trigger : kStops) {
        SCOPED_TRACE(static_cast<int>(trigger));
        FreshRun();
        FakeDecoder decoder;
        decoder.Install();
        WriteWav(P("a.wav"), kShort);
        WriteWav(P("b.wav"), kShort);
        WriteText(P("a.mp3"), "old");
        RemoveAll(P("b.mp3"));
        DeleteSources(true);
        Wavs({P("a.wav"), P("b.wav")});
        Mp3s({P("c.mp3")});
        // The stop fires while a.mp3's overwrite question is up. The scripted No keeps a.mp3, and
        // neither b.wav nor c.mp3 may start afterwards.
        renderer.OnDialog = [&](const framework::DialogCall&) { Fire(trigger); };
        renderer.ScriptAnswers({IDNO});
        framework::InstallStopSignals();
        form->RunBatches();
        renderer.OnDialog = nullptr;

        EXPECT_EQ(ReadText(P("a.mp3")), "old");
        EXPECT_FALSE(Exists(P("b.mp3")));
        EXPECT_TRUE(Exists(P("a.wav")));
        EXPECT_TRUE(Exists(P("b.wav")));
        EXPECT_TRUE(decoder.calls.empty());
        EXPECT_EQ(app::Tally.converted, 0);
        DrainQueue();
    }
    framework::ResetStopSignals();
}

TEST_F(EncodeBatchTest, WavFilesComeBeforeMp3FilesAndACancelledWavBatchStillLetsMp3sRun) {
    FakeDecoder decoder;
    decoder.Install();
    bool encodedBeforeDecoding = false;
    // The startup hook records whether a.mp3 already existed, which proves the WAV batch ran
    // first.
    app::Calls().DecoderStartup = [&] {
        encodedBeforeDecoding = Exists(P("a.mp3"));
        decoder.calls.push_back("startup");
        return 1;
    };
    WriteWav(P("a.wav"), kShort);
    WriteWav(P("b.wav"), kShort);
    WriteText(P("b.mp3"), "old");
    Wavs({P("a.wav"), P("b.wav")});
    Mp3s({P("c.mp3")});
    // Cancel at b.mp3's question ends the WAV batch only; the decoder still starts for the MP3
    // list.
    renderer.ScriptAnswers({IDCANCEL});
    form->RunBatches();
    EXPECT_TRUE(encodedBeforeDecoding);
    EXPECT_EQ(ReadText(P("b.mp3")), "old");
    ASSERT_FALSE(decoder.calls.empty());
    EXPECT_EQ(decoder.calls[0], "startup");
}

}  // namespace
}  // namespace batch_tests
