// What both batches do to the user's files, over the real encoder and decoder libraries:
// an existing destination is only ever replaced by a finished output, no output takes
// the place of a file of the same run, a source is deleted only while it is the file
// that was converted, and links are replaced, never written through.

#include <gtest/gtest.h>
#if defined(_WIN32)
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#else
#include <sys/stat.h>
#endif

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <utility>

#include "encoder/GogoTea.h"
#include "tests/e2e/BatchFixture.h"

namespace batch_tests {
namespace {

using framework::IDCANCEL;
using framework::IDNO;
using framework::IDYES;

constexpr std::uint32_t kSecond = 44100;

enum class Batch { Encode, Decode };

std::string BatchName(Batch b) {
    return b == Batch::Encode ? "WAV to MP3" : "MP3 to WAV";
}

class UserFilesTest : public BatchTest {
  protected:
    UserFilesTest() : progress(form->GogoTea->OnProgress) {}

    // A real MP3 file at `path`, made by the encode batch from a tone.
    void MakeMp3(const std::string& path, std::uint32_t frames = kSecond) {
        const std::string wav = P("maker.wav");
        WriteWav(wav, frames);
        const bool deleting = form->chk_moto_del->Checked();
        DeleteSources(false);
        Wavs({wav});
        form->EncodeWavList();
        DeleteSources(deleting);
        std::error_code error;
        fs::rename(FsPath(P("maker.mp3")), FsPath(path), error);
        ASSERT_FALSE(error) << path;
        RemoveAll(wav);
        Wavs({});
        renderer.ClearCalls();
    }
    // A source for the batch: a.wav for the encode, a.mp3 for the decode.
    std::string MakeSource(Batch b, const std::string& stem = "a", std::uint32_t frames = kSecond) {
        const std::string path = P(stem + (b == Batch::Encode ? ".wav" : ".mp3"));
        if (b == Batch::Encode) {
            WriteWav(path, frames);
        } else {
            MakeMp3(path, frames);
        }
        return path;
    }
    std::string OutputOf(Batch b, const std::string& stem = "a") const {
        return P(stem + (b == Batch::Encode ? ".mp3" : ".wav"));
    }
    void Run(Batch b, std::vector<std::string> sources) {
        if (b == Batch::Encode) {
            Wavs(std::move(sources));
            form->EncodeWavList();
        } else {
            Mp3s(std::move(sources));
            form->DecodeMp3List();
        }
    }
    // Runs `action` once while the conversion of the batch is under way: at the first
    // progress event of the encode, or after the first poll of the decode.
    void During(Batch b, std::function<void()> action) {
        auto pending = std::make_shared<std::function<void()>>(std::move(action));
        auto fire = [pending] {
            if (*pending) std::exchange(*pending, nullptr)();
        };
        if (b == Batch::Encode) {
            auto original = form->GogoTea->OnProgress;
            form->GogoTea->OnProgress = [original, fire](encoder::TGogoTea* s, std::int32_t now,
                                                         std::int32_t all) {
                fire();
                original(s, now, all);
            };
        } else {
            auto poll = app::Calls().DecoderPoll;
            app::Calls().DecoderPoll = [poll, fire](std::int32_t* position) {
                const std::int32_t going = poll(position);
                fire();
                return going;
            };
        }
    }
    // A finished output of the batch (not a stand-in of a test).
    static bool IsOutput(Batch b, const std::string& path) {
        const std::string bytes = ReadText(path);
        return b == Batch::Decode ? bytes.rfind("RIFF", 0) == 0 : bytes.size() > 1000;
    }
    std::size_t Notices() const {
        std::size_t n = 0;
        for (const auto& c : renderer.Calls())
            n += c.kind == framework::DialogCall::Kind::ShowMessage;
        return n;
    }
    void Reset() {
        app::ResetBatchCalls();
        app::Calls().DecoderCloseInput();  // as the fixture's end does
        for (const auto& e : fs::directory_iterator(FsPath(dir)))
            if (e.path().filename() != "main.ini") RemoveAll(e.path());
        renderer.ClearCalls();
        form->rdo_onaji->SetChecked(true);
        app::Calls().Sleep = [](std::int32_t) {};
        form->GogoTea->OnProgress = progress;
        renderer.SetDefaultAnswer(std::nullopt);
        Wavs({});
        Mp3s({});
    }

    encoder::TGogoTeaProgressEvent progress;  // the form's own handler
};

const fs::perms kReadOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;

TEST_F(UserFilesTest, YesKeepsTheOldDestinationWhenTheConversionFails) {
    for (Batch b : {Batch::Encode, Batch::Decode}) {
        SCOPED_TRACE(BatchName(b));
        Reset();
        const std::string source = P(b == Batch::Encode ? "a.wav" : "a.mp3");
        WriteText(source, "this is not audio at all, whatever its name says");
        WriteText(OutputOf(b), "old");
        fs::permissions(OutputOf(b), kReadOnly);
        DeleteSources(true);
        renderer.SetDefaultAnswer(IDYES);
        Run(b, {source});
        ASSERT_GE(renderer.Calls().size(), 2u);
        EXPECT_EQ(renderer.Calls()[0].text,
                  OutputOf(b) + T(" はすでに存在します。上書きしますか？"));
        EXPECT_EQ(ReadText(OutputOf(b)), "old");
        EXPECT_TRUE(Exists(source));
        EXPECT_TRUE(Leftovers(dir).empty());
    }
}

TEST_F(UserFilesTest, NoOutputTakesThePlaceOfAFileOfTheRun) {
    struct Case {
        const char* name;
        std::vector<std::string> wavs, mp3s;
        std::function<void()> make;
        std::vector<std::string> notices;  // texts, in order
        std::vector<std::string> kept;     // files that must end as they began
        std::vector<std::string> gone;     // converted and deleted
    };
    const std::string skipA =
        T("。上書きしないので、このファイル（") + P("a.wav") + T("）は変換しません。");
    const std::string skipMp3 =
        T("。上書きしないので、このファイル（") + P("a.mp3") + T("）は変換しません。");
    const Case cases[] = {
        {"a.wav with a.mp3",
         {P("a.wav")},
         {P("a.mp3")},
         [&] {
             MakeMp3(P("a.mp3"));
             WriteWav(P("a.wav"), kSecond / 2);
         },
         {P("a.mp3") + T(" は今回変換するファイルです") + skipA,
          P("a.wav") + T(" は今回変換するファイルです") + skipMp3},
         {P("a.wav"), P("a.mp3")},
         {}},
        {"file.wav with file.WAV",
         {P("file.wav"), P("file.WAV")},
         {},
         [&] {
             WriteWav(P("file.wav"), kSecond / 2);
             WriteWav(P("file.WAV"), kSecond / 3);
         },
         {P("file.mp3") + T(" は今回 ") + P("file.wav") +
          T(" から作ったファイルです。上書きしないので、このファイル（") + P("file.WAV") +
          T("）は変換しません。")},
#if defined(_WIN32)
         {},  // one file under two spellings: converted once, then deleted
         {P("file.wav"), P("file.WAV")}},
#else
         {P("file.WAV")},
         {P("file.wav")}},
#endif
        {"an MP3 of the run that is not there yet",
         {P("a.wav")},
         {P("a.mp3")},
         [&] { WriteWav(P("a.wav"), kSecond / 2); },
         {P("a.mp3") + T(" は今回変換するファイルです") + skipA,
          P("a.wav") + T(" は今回変換するファイルです") + skipMp3},
         {P("a.wav")},
         {}},
        {"an MP3 of the run under another name",
         {P("a.wav")},
         {P("link.mp3")},
         [&] {
             MakeMp3(P("a.mp3"));
             MakeSecondName(P("a.mp3"), P("link.mp3"));
             WriteWav(P("a.wav"), kSecond / 2);
         },
         {P("a.mp3") + T(" は今回変換するファイルです（") + P("link.mp3") + T("）") + skipA},
         {P("a.wav"), P("a.mp3")},
         {P("link.mp3")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        c.make();
        std::vector<std::string> before;
        for (const auto& k : c.kept) before.push_back(ReadText(k));
        DeleteSources(true);
        renderer.SetDefaultAnswer(IDYES);
        Wavs(c.wavs);
        Mp3s(c.mp3s);
        if (!c.wavs.empty()) form->EncodeWavList();
        if (!c.mp3s.empty()) form->DecodeMp3List();
        EXPECT_EQ(DialogTexts(), c.notices);
        for (std::size_t k = 0; k < c.kept.size(); ++k)
            EXPECT_EQ(ReadText(c.kept[k]), before[k]) << c.kept[k];
        for (const auto& g : c.gone) EXPECT_FALSE(Exists(g)) << g;
    }
}

TEST_F(UserFilesTest, TheSameFileTwice) {
    for (Batch b : {Batch::Encode, Batch::Decode}) {
        for (bool deleting : {false, true}) {
            for (int answer : {IDYES, IDNO, IDCANCEL}) {
                SCOPED_TRACE(BatchName(b) + (deleting ? ", deleting, " : ", keeping, ") +
                             std::to_string(answer));
                Reset();
                const std::string source = MakeSource(b);
                const std::string before = ReadText(source);
                WriteText(OutputOf(b), "old");
                DeleteSources(deleting);
                renderer.SetDefaultAnswer(answer);  // every question gets the same answer
                Run(b, {source, source});
                const std::string question =
                    OutputOf(b) + T(" はすでに存在します。上書きしますか？");
                std::vector<std::string> dialogs;
                if (answer == IDYES) {
                    // The second pass finds the first pass's output and leaves it.
                    dialogs = {question, OutputOf(b) + T(" は今回 ") + source +
                                             T(" から作ったファイルです。上書きしないので、"
                                               "このファイル（") +
                                             source + T("）は変換しません。")};
                } else {
                    dialogs =
                        answer == IDNO ? std::vector{question, question} : std::vector{question};
                }
                EXPECT_EQ(DialogTexts(), dialogs);
                if (answer == IDYES) {
                    EXPECT_TRUE(IsOutput(b, OutputOf(b)));
                } else {
                    EXPECT_EQ(ReadText(OutputOf(b)), "old");
                }
                EXPECT_EQ(Exists(source), !(deleting && answer == IDYES));
                if (Exists(source)) {
                    EXPECT_EQ(ReadText(source), before);
                }
            }
        }
    }
}

// A destination that another program holds open (a player, without delete sharing) and
// that is read-only: "yes" lets the conversion run, but its output cannot take the old
// file's place. The old file stays as it was, attribute included, and so does the source.
TEST_F(UserFilesTest, ADestinationHeldOpenElsewhereStaysAsItWas) {
#if !defined(_WIN32)
    GTEST_SKIP() << "an open file keeps its name from being replaced on Windows only";
#else
    for (Batch b : {Batch::Encode, Batch::Decode}) {
        SCOPED_TRACE(BatchName(b));
        Reset();
        const std::string source = MakeSource(b);
        WriteText(OutputOf(b), "old");
        fs::permissions(OutputOf(b), kReadOnly);
        const int held = ::_sopen(OutputOf(b).c_str(), _O_RDONLY | _O_BINARY, _SH_DENYNO);
        ASSERT_GE(held, 0);
        DeleteSources(true);
        renderer.ScriptAnswers({IDYES, IDYES});
        Run(b, {source});
        ::_close(held);
        const std::vector<std::string> texts = DialogTexts();
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0], OutputOf(b) + T(" はすでに存在します。上書きしますか？"));
        EXPECT_EQ(texts[1].rfind(source + ": ", 0), 0u) << texts[1];
        EXPECT_EQ(ReadText(OutputOf(b)), "old");
        EXPECT_EQ(fs::status(OutputOf(b)).permissions() & fs::perms::owner_write, fs::perms::none);
        EXPECT_TRUE(Exists(source));
        EXPECT_TRUE(Leftovers(dir).empty());
    }
#endif
}

TEST_F(UserFilesTest, ASourceChangedDuringItsConversionIsKept) {
    struct Change {
        const char* name;
        std::function<void(const std::string&)> apply;
    };
    const Change changes[] = {
#if !defined(_WIN32)  // Windows renames nothing onto a file that is open for reading
        {"saved over by a rename",
         [&](const std::string& source) {
             WriteText(P("new"), "the user's newer take");
             fs::rename(P("new"), source);
         }},
#endif
        {"written in place",
         [](const std::string& source) {
             // The same byte again: new modification time, same size.
             std::fstream file(source, std::ios::in | std::ios::out | std::ios::binary);
             char byte = 0;
             ASSERT_TRUE(file.seekg(100).get(byte));
             ASSERT_TRUE(file.seekp(100).put(byte).flush());
         }},
    };
    for (Batch b : {Batch::Encode, Batch::Decode}) {
        for (const Change& change : changes) {
            SCOPED_TRACE(BatchName(b) + ", " + change.name);
            Reset();
            const std::string source = MakeSource(b);
            // Well in the past, so that a change now shows whatever the clock's grain.
            fs::last_write_time(source, fs::file_time_type::clock::now() - std::chrono::hours(1));
            DeleteSources(true);
            During(b, [&] { change.apply(source); });
            Run(b, {source});
            EXPECT_TRUE(IsOutput(b, OutputOf(b)));
            EXPECT_TRUE(Exists(source));
            EXPECT_EQ(DialogTexts(),
                      (std::vector<std::string>{
                          source + T(" は変換を始めたあとで置き換えられたか書き換えられたので、"
                                     "削除せずに残します。")}));
        }
    }
}

TEST_F(UserFilesTest, ADestinationTakenDuringTheConversionIsAskedAbout) {
    for (Batch b : {Batch::Encode, Batch::Decode}) {
        for (int answer : {IDYES, IDNO, IDCANCEL}) {
            SCOPED_TRACE(BatchName(b) + " " + std::to_string(answer));
            Reset();
            // Long enough for the decode to take more than one poll.
            const std::string a = MakeSource(b, "a", (b == Batch::Decode ? 3 : 1) * kSecond);
            const std::string second = MakeSource(b, "b");
            DeleteSources(true);
            During(b, [&] { WriteText(OutputOf(b), "theirs"); });
            renderer.ScriptAnswers({answer});
            Run(b, {a, second});
            EXPECT_EQ(DialogTexts(),
                      (std::vector<std::string>{OutputOf(b) +
                                                T(" はすでに存在します。上書きしますか？")}));
            if (answer == IDYES) {
                EXPECT_TRUE(IsOutput(b, OutputOf(b)));
            } else {
                EXPECT_EQ(ReadText(OutputOf(b)), "theirs");
            }
            EXPECT_EQ(Exists(a), answer != IDYES);
            EXPECT_EQ(Exists(OutputOf(b, "b")), answer != IDCANCEL);
            EXPECT_TRUE(Leftovers(dir).empty());
        }
    }
}

// Names of every script, from the list through the destination's name, the overwrite
// question and the deletion: Japanese ones whose code page 932 form ends in the byte of
// '\' (ソ is 0x83 0x5C, 表 0x95 0x5C, and 能力 holds one in its middle), and Korean and
// emoji ones that no ANSI code page of a Japanese or a western system holds.
TEST_F(UserFilesTest, NamesOfEveryScriptFromTheListToTheDeletion) {
    // Every name in the test's folder, in UTF-8, with '/' between folder and file.
    const auto names = [this] {
        std::set<std::string> found;
        for (const auto& e : fs::recursive_directory_iterator(FsPath(dir))) {
            const std::u8string name = e.path().lexically_relative(FsPath(dir)).generic_u8string();
            found.emplace(name.begin(), name.end());
        }
        return found;
    };
    struct Names {
        std::string source;  // folder of the sources
        std::string chosen;  // the chosen save folder
        std::string file;    // the file's name without extension
    };
    for (const Names& n :
         {Names{"能力", "表", "ソ"}, Names{"한국어", "😀", "한국어"}, Names{"音楽", "保存", "😀"}}) {
        for (Batch b : {Batch::Encode, Batch::Decode}) {
            for (bool beside : {true, false}) {
                SCOPED_TRACE(n.file + ", " + BatchName(b) +
                             (beside ? ", beside the source" : ", in a chosen folder"));
                Reset();
                ASSERT_TRUE(fs::create_directory(FsPath(P(T(n.source)))));
                ASSERT_TRUE(fs::create_directory(FsPath(P(T(n.chosen)))));
                const std::string source = MakeSource(b, T(n.source) + "/" + T(n.file));
                const std::string destination =
                    OutputOf(b, T(beside ? n.source : n.chosen) + "/" + T(n.file));
                WriteText(destination, "old");
                if (!beside) SaveTo(P(T(n.chosen)));
                DeleteSources(true);
                renderer.SetDefaultAnswer(IDYES);
                Run(b, {source});
                EXPECT_EQ(DialogTexts(),
                          (std::vector<std::string>{destination +
                                                    T(" はすでに存在します。上書きしますか？")}));
                EXPECT_TRUE(IsOutput(b, destination));
                const std::string output = (beside ? n.source : n.chosen) + "/" + n.file +
                                           (b == Batch::Encode ? ".mp3" : ".wav");
                EXPECT_EQ(names(), (std::set<std::string>{"main.ini", n.source, n.chosen, output}));
            }
        }
    }
}

TEST_F(UserFilesTest, LinksAreReplacedAndDeletedNeverWrittenThrough) {
#if defined(_WIN32)
    GTEST_SKIP() << "symbolic links: making one on Windows needs a privilege that an ordinary "
                    "account lacks";
#endif
    for (Batch b : {Batch::Encode, Batch::Decode}) {
        SCOPED_TRACE(BatchName(b));
        Reset();
        // The source a.* is a link to the read-only real.*; the destination a link to the
        // read-only old.*.
        const std::string ext = b == Batch::Encode ? ".wav" : ".mp3";
        const std::string real = MakeSource(b, "real");
        fs::permissions(real, kReadOnly);
        fs::create_symlink(real, P("a" + ext));
        const std::string old = P("old" + std::string(b == Batch::Encode ? ".mp3" : ".wav"));
        WriteText(old, "old");
        fs::permissions(old, kReadOnly);
        fs::create_symlink(old, OutputOf(b));
        DeleteSources(true);
        renderer.ScriptAnswers({IDYES});
        Run(b, {P("a" + ext)});
        EXPECT_FALSE(fs::is_symlink(OutputOf(b)));
        EXPECT_TRUE(IsOutput(b, OutputOf(b)));
        EXPECT_FALSE(Exists(P("a" + ext))) << "the link is deleted";
        for (const std::string& target : {real, old}) {
            EXPECT_TRUE(Exists(target)) << target;
            EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, kReadOnly) << target;
        }
        EXPECT_EQ(ReadText(old), "old");
    }
}

}  // namespace
}  // namespace batch_tests
