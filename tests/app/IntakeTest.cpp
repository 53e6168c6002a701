// Start-up: sorting the arguments, the two views, and the dispatch of the batches.
#include <algorithm>

#include "app/MainLayout.h"
#include "binding/Gogodefs.h"
#include "framework/Application.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "tests/app/AppFixture.h"

using namespace testing_support;

namespace {

using IntakeTest = AppTest;

// Only the name's last extension counts, lower-cased: "Song.MP3" and "Take.Wav" are taken, while
// "old.wav.bak", "notes.txt", "readme" and "dot.d/file" (whose dot is in a folder, not in the
// name) go into neither list. The repeated "a.wav" is kept twice, and each list keeps the order of
// the arguments.
TEST_F(IntakeTest, ArgumentsAreSortedByTheirLowerCasedExtension) {
    const char sep = platform::HostSyntax().separator;
    // The folder does not exist; sorting works on the names alone and never looks at the disk.
    const std::string in = sep + std::string("nonexistent-tovanek") + sep + "in" + sep;
    Start({in + "b.mp3", in + "a.wav", in + "Song.MP3", in + "Take.Wav", in + "notes.txt",
           in + "old.wav.bak", in + "readme", in + "a.wav", in + "dot.d" + sep + "file"});
    EXPECT_EQ(*app::WavFileList, (app::TStringList{in + "a.wav", in + "Take.Wav", in + "a.wav"}));
    EXPECT_EQ(*app::Mp3FileList, (app::TStringList{in + "b.mp3", in + "Song.MP3"}));
    // All WAV files go before any MP3 file.
    EXPECT_EQ(batches.calls, (std::vector<std::string>{"wav 3", "mp3 2"}));
}

TEST_F(IntakeTest, RelativeArgumentIsTakenAgainstTheCurrentFolder) {
    Start({"take.wav"});
    ASSERT_EQ(app::WavFileList->size(), 1u);
    EXPECT_EQ((*app::WavFileList)[0], platform::MakeAbsolute("take.wav"));
    EXPECT_EQ(platform::FolderOfFile((*app::WavFileList)[0]), platform::CurrentFolder());
}

// No arguments gives the settings view at its designed 337 by 339; any argument at all gives the
// batch view at 271 by 92, and a batch is dispatched only for a list that holds files.
TEST_F(IntakeTest, ViewFollowsTheArgumentCount) {
    struct Case {
        std::vector<std::string> arguments;
        bool batchView;
        int width, height;
        std::vector<std::string> calls;
    } cases[] = {
        {{}, false, 337, 339, {}},
        {{"/x/notes.txt"}, true, 271, 92, {}},  // nothing to convert, still the batch view
        {{"/x/a.mp3"}, true, 271, 92, {"mp3 1"}},
        {{"/x/a.wav"}, true, 271, 92, {"wav 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.size());
        // The same fixture starts a new form for every case, so the unit's globals and the batch
        // record are cleared first, or the lists and flags of the previous case would carry over.
        app::ResetUnitState();
        batches.calls.clear();
        app::TFmMain* form = Start(c.arguments);
        EXPECT_EQ(form->page_ctl->Visible(), !c.batchView);
        EXPECT_EQ(form->BitBtn1->Visible(), !c.batchView);
        EXPECT_EQ(form->BitBtn2->Visible(), !c.batchView);
        EXPECT_EQ(form->lbl_filename2->Visible(), c.batchView);
        EXPECT_EQ(form->prog_main->Visible(), c.batchView);
        EXPECT_EQ(form->lbl_track->Visible(), c.batchView);
        EXPECT_EQ(form->Width(), c.width);
        EXPECT_EQ(form->Height(), c.height);
        EXPECT_EQ(batches.calls, c.calls);
        // A batch run ends the program by itself; the settings view waits for the user.
        EXPECT_EQ(QuitRequested(), c.batchView);
        // The form counts as shown in both views.
        EXPECT_EQ(app::FormShownFlag, 1);
        app.DestroyForm(form);
    }
}

// The hook takes a snapshot of the renderer log and the application's state at the moment the WAV
// batch runs.
TEST_F(IntakeTest, BatchesRunOnScreenBeforeCreationReturnsThenQuit) {
    std::vector<std::string> logAtBatch;
    // This starts at the opposite of what is expected, so the check below passes only if the hook
    // ran and really found no main form.
    bool mainFormSet = true;
    int shownFlag = 0;
    batches.duringWav = [&] {
        logAtBatch = renderer.Log();
        mainFormSet = app.MainForm() != nullptr;
        shownFlag = app::FormShownFlag;
    };
    app::TFmMain* form = Start({"/x/a.wav"});
    // Shown, then painted in the batch view, before the first batch began.
    auto show = std::find(logAtBatch.begin(), logAtBatch.end(), "show FmMain");
    auto paint = std::find(logAtBatch.begin(), logAtBatch.end(), "repaint FmMain");
    EXPECT_NE(show, logAtBatch.end());
    EXPECT_TRUE(show < paint && paint != logAtBatch.end());
    // The main form is set only once creation has returned, which the check on the next lines
    // confirms.
    EXPECT_FALSE(mainFormSet);  // still inside the window's creation
    EXPECT_EQ(shownFlag, 1);
    EXPECT_EQ(app.MainForm(), form);
    EXPECT_TRUE(QuitRequested());
}

// The window is closed from inside the first batch, as a user would close it while the batch is
// still running.
TEST_F(IntakeTest, ClosingDuringABatchStopsItAndReleasesTheListsAfterwards) {
    app::TFmMain* form = nullptr;
    bool listsValidAfterClose = false;
    batches.duringWav = [&] {
        form = static_cast<app::TFmMain*>(app.Forms().front());
        form->UserClose();
        // The lists must still be whole at this point: closing asks the batches to stop, and they
        // are released only once the batches have returned.
        listsValidAfterClose = app::WavFileList && app::WavFileList->size() == 1;
        EXPECT_TRUE(form->StopRequested());
    };
    Start({"/x/a.wav", "/x/b.mp3"});
    EXPECT_TRUE(listsValidAfterClose);
    EXPECT_EQ(batches.calls, (std::vector<std::string>{"wav 1"}));  // the MP3 batch is skipped
    EXPECT_EQ(app::WavFileList, nullptr);
    EXPECT_EQ(app::Mp3FileList, nullptr);
    // Closing saves the window position, just as Cancel does.
    EXPECT_NE(Ini().find("FORM_LEFT="), std::string::npos);
    EXPECT_TRUE(QuitRequested());
}

TEST_F(IntakeTest, DesignValuesOfTheEncoderComponent) {
    app::TFmMain* form = Start();
    const encoder::TGogoTea& gogo = *form->GogoTea;
    EXPECT_EQ(gogo.Priority(), encoder::tpIdle);
    EXPECT_EQ(gogo.Frequency(), 100);
    EXPECT_EQ(gogo.Processors(), 1);
    EXPECT_EQ(gogo.EncodeType(), encoder::_JOINT);
    EXPECT_EQ(gogo.EncodeMode(), encoder::_FILE);
    EXPECT_EQ(gogo.EncodeFormat(), encoder::_FORMAT_OF_MP3);
    EXPECT_EQ(gogo.BitRate(), 128);
    EXPECT_EQ(gogo.VBRLevel(), 5);
    EXPECT_EQ(gogo.ExtFilter(), (encoder::TExtFilter{false, 55, 70}));
    EXPECT_EQ(gogo.VBRBitrate(), (encoder::TVBRBitrate{false, 40, 128}));
    EXPECT_EQ(gogo.MSSetting(), (encoder::TMSSetting{false, 75, 66}));
    EXPECT_TRUE(gogo.OnProgress != nullptr);
    // 500 of 1000 frames sets the bar to 500 * 100 / 1000 = 50.
    form->GogoTeaProgress(nullptr, 500, 1000);
    EXPECT_EQ(form->prog_main->Position(), 50);
    form->GogoTeaProgress(nullptr, 900, 0);  // no frame count: the bar stays
    EXPECT_EQ(form->prog_main->Position(), 50);
}

// This runs only when the real encoder library lies beside the tests; it is skipped otherwise.
TEST_F(IntakeTest, WindowOverTheRealEncoderLibrary) {
    const std::string library =
        platform::JoinPath(platform::ExecutableFolder(), binding::GogoDLLName);
    if (!platform::FileOrFolderExists(library)) {
        GTEST_SKIP() << library << " is not beside the tests";
    }
    // Only the program's own name is passed, so no files are given.
    app.SetArguments({"tovanek"});
    app::TFmMain* form = app.CreateForm<app::TFmMain>();
    // With a real library bound, the component is out of design mode and reports a version.
    EXPECT_FALSE(form->GogoTea->Designing());
    EXPECT_FALSE(form->GogoTea->VersionString().empty());
    EXPECT_EQ(form->GogoTea->Priority(), encoder::tpIdle);
}

}  // namespace
