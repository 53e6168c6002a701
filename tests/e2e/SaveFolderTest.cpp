// Where both batches put their outputs when no folder is chosen, and what they do when
// the chosen folder has gone.

#include <gtest/gtest.h>

#include "tests/e2e/BatchFixture.h"

namespace batch_tests {
namespace {

using framework::IDNO;
using framework::IDYES;

// Fixture for both batches whose MP3 side runs against the fake decoder; that decoder records its
// calls, so a run can be checked without real MP3 data.
class SaveFolderTest : public BatchTest {
  protected:
    SaveFolderTest() { decoder.Install(); }
    // Runs one batch over two sources of its kind, a and b (WAV) or c and d (MP3).
    void Run(bool wav) {
        if (wav) {
            WriteWav(P("a.wav"), 4410);
            WriteWav(P("b.wav"), 4410);
            Wavs({P("a.wav"), P("b.wav")});
            form->EncodeWavList();
        } else {
            // The fake decoder never reads the MP3s, so one byte of text stands in for each.
            WriteText(P("c.mp3"), "x");
            WriteText(P("d.mp3"), "x");
            Mp3s({P("c.mp3"), P("d.mp3")});
            form->DecodeMp3List();
        }
    }
    // Collects the paths named by the decoder's "begin " calls, in call order; substr(6) drops
    // that six-character prefix.
    std::vector<std::string> Begun() const {
        std::vector<std::string> paths;
        for (const std::string& c : decoder.calls)
            if (c.rfind("begin ", 0) == 0) paths.push_back(c.substr(6));
        return paths;
    }
    FakeDecoder decoder;
};

TEST_F(SaveFolderTest, AnEmptyChosenFolderMeansBesideTheSource) {
    for (bool wav : {true, false}) {
        SCOPED_TRACE(wav ? "WAV batch" : "MP3 batch");
        // An empty save folder means each output goes beside its source.
        SaveTo("");
        Run(wav);
        // No dialog of any kind may appear.
        EXPECT_TRUE(renderer.Calls().empty());
        if (wav) {
            EXPECT_TRUE(Exists(P("a.mp3")));
            EXPECT_TRUE(Exists(P("b.mp3")));
        } else {
            // Each decode's destination is the source's stem with .wav, in list order: c.mp3 gives
            // c.wav.
            EXPECT_EQ(Begun(), (std::vector<std::string>{P("c.wav"), P("d.wav")}));
        }
    }
}

TEST_F(SaveFolderTest, AVanishedChosenFolderIsNamedForEachFile) {
    const std::string gone = P("usb/music");
    for (bool wav : {true, false}) {
        for (int answer : {IDYES, IDNO}) {
            SCOPED_TRACE(std::string(wav ? "WAV batch" : "MP3 batch") +
                         (answer == IDYES ? ", go on" : ", stop"));
            // The fixture lives across both loops, so dialogs and decoder calls from the last pass
            // are cleared first.
            renderer.ClearCalls();
            decoder.calls.clear();
            SaveTo(gone);
            // Yes is asked once per file, so two answers cover both files; No stops the batch
            // after the first question.
            renderer.ScriptAnswers(answer == IDYES ? std::vector<int>{IDYES, IDYES}
                                                   : std::vector<int>{IDNO});
            Run(wav);
            const std::vector<std::string> sources =
                wav ? std::vector<std::string>{P("a.wav"), P("b.wav")}
                    : std::vector<std::string>{P("c.mp3"), P("d.mp3")};
            std::vector<std::string> expected;
            for (const std::string& source : sources) {
                expected.push_back(source + T(": 保存先のフォルダ ") + gone +
                                   T(" がありません。このファイルは変換できませんでした。"
                                     "次のファイルに進みますか？"));
                // After No, the second file is never asked about.
                if (answer == IDNO) break;
            }
            EXPECT_EQ(DialogTexts(), expected);
            EXPECT_TRUE(Begun().empty());
            // The batch never creates the missing folder.
            EXPECT_FALSE(Exists(P("usb")));
            EXPECT_TRUE(Exists(sources[0]));  // the sources stay
            EXPECT_TRUE(Exists(sources[1]));
        }
    }
}

}  // namespace
}  // namespace batch_tests
