// The settings file: defaults, the full save by OK, the position-only saves, and write
// failures.
#include "framework/Types.h"
#include "platform/Files.h"
#include "platform/Profile.h"
#include "platform/Shell.h"
#include "tests/app/AppFixture.h"

using namespace testing_support;
using namespace framework;

namespace {

using SettingsTest = AppTest;

// With no file, the window is centred on the 1024 by 768 screen with integer halves: 512 - 168 =
// 344 and 384 - 169 = 215. No message is shown.
TEST_F(SettingsTest, DefaultsWithoutAFile) {
    app::TFmMain* form = Start();
    EXPECT_EQ(form->Left(), 1024 / 2 - 337 / 2);
    EXPECT_EQ(form->Top(), 768 / 2 - 339 / 2);
    EXPECT_EQ(app::SleepSetting, 300);
    EXPECT_EQ(app::WaitSetting, 300);
    EXPECT_EQ(app::ShortcutFileName, app::kDefaultShortcutName);
    EXPECT_EQ(form->edt_dir->Text(), "");
    EXPECT_TRUE(form->rdo_sitei->Checked());
    EXPECT_FALSE(form->rdo_onaji->Checked());
    EXPECT_FALSE(form->chk_moto_del->Checked());
    EXPECT_EQ(form->cmb_bitrate->Text(), "128");
    EXPECT_EQ(app::BitRateSetting, 128);
    EXPECT_EQ(form->cmb_enctype->Text(), "ジョイントステレオ");
    EXPECT_EQ(app::EncodeTypeSetting, 2);
    EXPECT_TRUE(renderer.Calls().empty());
}

// Centring uses the designed 337 by 339 even though the batch view then shrinks the window: 960 -
// 168 = 792 and 540 - 169 = 371.
TEST_F(SettingsTest, DefaultPositionCentresTheDesignedSizeInTheBatchViewToo) {
    renderer.SetScreenSize({1920, 1080});
    app::TFmMain* form = Start({In("a.txt")});
    EXPECT_EQ(form->Left(), 960 - 168);
    EXPECT_EQ(form->Top(), 540 - 169);
    EXPECT_EQ(form->Width(), 271);
    EXPECT_EQ(form->Height(), 92);
}

// The position written is the centred default from the test above (344, 215).
TEST_F(SettingsTest, OkAfterFirstStartWritesTheSevenKeysInOrder) {
    app::TFmMain* form = Start();
    form->BitBtn1->UserClick();
    EXPECT_EQ(RawIni(), Lines("[MAIN]\nFORM_LEFT=344\nFORM_TOP=215\nSAVEDIR=\nONAJI=0\nMOTODEL=0\n"
                              "BITRATE=128\nENCODETYPE=2\n"));
    EXPECT_TRUE(QuitRequested());
    EXPECT_NE(app::WavFileList, nullptr);  // OK does not release the lists
}

// The setting is the parsed integer. A 0x prefix reads as hexadecimal (0x80 gives 128), while a
// leading zero stays decimal (0128 gives 128). Empty or unreadable text gives 128. A number the
// list does not offer (100) is kept as the setting but shows an empty box.
TEST_F(SettingsTest, BitRateIsReadAsAnIntegerAndShownOnlyWhenListed) {
    struct Case {
        const char* line;
        int setting;
        const char* shown;
        const char* savedLine;
    } cases[] = {
        {"BITRATE=100\n", 100, "", "BITRATE=\n"},
        {"BITRATE=0x80\n", 128, "128", "BITRATE=128\n"},
        {"BITRATE=0128\n", 128, "128", "BITRATE=128\n"},
        {"BITRATE=\n", 128, "128", "BITRATE=128\n"},
        {"BITRATE=320\n", 320, "320", "BITRATE=320\n"},
        {"BITRATE=fast\n", 128, "128", "BITRATE=128\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        app::ResetUnitState();
        WriteIni(c.line);
        app::TFmMain* form = Start();
        EXPECT_EQ(app::BitRateSetting, c.setting);
        EXPECT_EQ(form->cmb_bitrate->Text(), c.shown);
        // The save writes the box's text, not the setting, so the 100 case saves an empty BITRATE.
        form->SaveSettings();
        EXPECT_NE(Ini().find(c.savedLine), std::string::npos) << Ini();
        app.DestroyForm(form);
    }
}

// An encode type beyond the list is kept in the setting, but it selects no item, so OK saves the
// box's index of -1. Only the value 1 counts as a checked flag, so 2 leaves rdo_sitei chosen and
// MOTODEL unchecked.
TEST_F(SettingsTest, OutOfRangeChoicesAndNonOneFlags) {
    WriteIni("ENCODETYPE=7\nONAJI=2\nMOTODEL=2\n");
    app::TFmMain* form = Start();
    EXPECT_EQ(app::EncodeTypeSetting, 7);
    EXPECT_EQ(form->cmb_enctype->ItemIndex(), -1);
    EXPECT_TRUE(form->rdo_sitei->Checked());
    EXPECT_FALSE(form->chk_moto_del->Checked());
    form->BitBtn1->UserClick();
    EXPECT_NE(Ini().find("ENCODETYPE=-1\n"), std::string::npos) << Ini();
    EXPECT_NE(Ini().find("ONAJI=0\n"), std::string::npos);
}

// The position is applied without being clamped to the screen. The user's changes reach only the
// file, while the globals the batches read keep the loaded values, as checked at the end.
TEST_F(SettingsTest, LoadedChoicesAndUserChangesReachTheSave) {
    WriteIni(
        "FORM_LEFT=-20\nFORM_TOP=5000\nONAJI=1\nMOTODEL=1\nSHORTCUT=Mine.desktop\n"
        "SLEEP=10\nWAIT=-1\n");
    app::TFmMain* form = Start();
    EXPECT_EQ(form->Left(), -20);  // applied as saved, even off the screen
    EXPECT_EQ(form->Top(), 5000);
    EXPECT_TRUE(form->rdo_onaji->Checked());
    EXPECT_TRUE(form->chk_moto_del->Checked());
    EXPECT_EQ(app::ShortcutFileName, "Mine.desktop");
    EXPECT_EQ(app::SleepSetting, 10);
    EXPECT_EQ(app::WaitSetting, -1);

    // Item 0 of the bit-rate list is 32.
    form->cmb_bitrate->UserSelectItem(0);  // 32
    form->cmb_enctype->UserSelectItem(4);
    form->chk_moto_del->UserClick();
    form->BitBtn1->UserClick();
    std::string ini = Ini();
    EXPECT_NE(ini.find("BITRATE=32\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("ENCODETYPE=4\n"), std::string::npos);
    EXPECT_NE(ini.find("MOTODEL=0\n"), std::string::npos);
    // The values the batches read keep what was loaded.
    EXPECT_EQ(app::BitRateSetting, 128);
    EXPECT_EQ(app::EncodeTypeSetting, 2);
}

// JOBS: a positive number is taken; anything else means "one per processor" (0); the
// settings window has no control for it, and its save keeps the line as it stands.
TEST_F(SettingsTest, JobsKeyIsReadAndKeptButNeverWritten) {
    const struct {
        const char* text;
        std::int32_t jobs;
    } cases[] = {{"3", 3}, {"1", 1}, {"0", 0}, {"-2", 0}, {"many", 0}, {"", 0}};
    app::TFmMain* form = Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WriteIni(std::string("JOBS=") + c.text + "\n");
        // LoadSettings reads the file again on the same form; the save that follows leaves the
        // JOBS line exactly as written, even for "-2", "many" or an empty value.
        form->LoadSettings();
        EXPECT_EQ(app::JobsSetting, c.jobs);
        form->SaveSettings();  // what OK saves
        EXPECT_NE(Ini().find(std::string("JOBS=") + c.text + "\n"), std::string::npos) << Ini();
    }
}

// Cancel and the close box rewrite only FORM_LEFT and FORM_TOP, leave every other line as it was,
// and release the file lists. The control changes made here are thrown away.
TEST_F(SettingsTest, CancelAndCloseSaveOnlyThePosition) {
    const std::string before = "[MAIN]\nFORM_LEFT=1\nFORM_TOP=2\nONAJI=1\nBITRATE=192\n";
    for (bool viaCloseBox : {false, true}) {
        SCOPED_TRACE(viaCloseBox ? "close box" : "cancel");
        std::ofstream(iniPath, std::ios::binary) << before;
        app::ResetUnitState();
        app::TFmMain* form = Start();
        form->cmb_bitrate->UserSelectItem(0);
        form->rdo_sitei->UserClick();
        form->UserMove(30, 40);
        if (viaCloseBox) {
            form->UserClose();
        } else {
            form->BitBtn2->UserClick();
        }
        EXPECT_EQ(Ini(), "[MAIN]\nFORM_LEFT=30\nFORM_TOP=40\nONAJI=1\nBITRATE=192\n");
        EXPECT_EQ(app::WavFileList, nullptr);
        EXPECT_EQ(app::Mp3FileList, nullptr);
        form->ReleaseFileLists();  // a second release does nothing
        EXPECT_TRUE(QuitRequested());
        app.DestroyForm(form);
    }
}

// Each of the three ways out (OK, Cancel, close box) shows exactly one message and still ends the
// program, whether the file's place holds a folder or a read-only file.
TEST_F(SettingsTest, UnwritableFileIsSaidOnceAndEveryWayOutStillEnds) {
    // A folder in the file's place, and a read-only file (never replaced, not even by a
    // user the system would let write it).
    const std::string readOnlyBody = "[MAIN]\nFORM_LEFT=1\n\n";
    for (bool readOnly : {false, true}) {
        for (int way = 0; way < 3; ++way) {
            SCOPED_TRACE(std::string(readOnly ? "read-only file" : "folder") + ", way " +
                         std::to_string(way));
            // The read-only mark left by the previous round is cleared first, so that remove_all
            // can delete that file.
            platform::SetAttributesNormal(iniPath);
            std::filesystem::remove_all(iniPath);
            if (readOnly) {
                std::ofstream(iniPath, std::ios::binary) << readOnlyBody;
                ASSERT_TRUE(platform::SetReadOnly(iniPath));
            } else {
                ASSERT_TRUE(platform::CreateFolderTree(iniPath));
            }
            app::ResetUnitState();
            renderer.ClearCalls();
            app::TFmMain* form = Start();
            if (way == 0) form->BitBtn1->UserClick();
            if (way == 1) form->BitBtn2->UserClick();
            if (way == 2) form->UserClose();
            ASSERT_EQ(renderer.Calls().size(), 1u);
            EXPECT_EQ(renderer.Calls()[0].text, iniPath + " に書き込めません.");
            EXPECT_EQ(renderer.Calls()[0].caption, "Tovanek");
            EXPECT_EQ(renderer.Calls()[0].flags, MB_OK | MB_ICONSTOP);
            EXPECT_TRUE(QuitRequested());
            if (readOnly) {
                // The read-only file is left byte for byte as it was.
                EXPECT_EQ(RawIni(), readOnlyBody);
            }
            app.DestroyForm(form);
            QuitRequested();
        }
    }
}

// A saved folder that no longer exists gives one message. The folder list opens at "music" in both
// cases, the controls keep the saved text, and the start goes on: with files the batches still
// run, and without them the settings view is shown.
TEST_F(SettingsTest, VanishedSaveFolderIsSaidAndTheStartGoesOn) {
    using platform::JoinPath;
    const std::string music = In("music");
    ASSERT_TRUE(platform::CreateFolderTree(music));
    struct Case {
        std::string saved;
        std::string listAt;
    } cases[] = {
        {JoinPath(JoinPath(music, "gone"), "deeper"), music},
        // Longer than the 2047 bytes the settings file gives back: cut, then gone.
        {JoinPath(music, std::string(2100, 'x')), music},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved.substr(0, 80));
        for (bool withFiles : {false, true}) {
            app::ResetUnitState();
            renderer.ClearCalls();
            batches.calls.clear();
            WriteIni("SAVEDIR=" + c.saved + "\nONAJI=1\n");
            app::TFmMain* form = withFiles ? Start({In("a.wav"), In("b.mp3")}) : Start();
            ASSERT_EQ(renderer.Calls().size(), 1u);
            EXPECT_EQ(renderer.Calls()[0].flags, MB_OK | MB_ICONSTOP);
            EXPECT_NE(renderer.Calls()[0].text.find(" に移動できません"), std::string::npos);
            EXPECT_EQ(form->dir_lst->Directory(), c.listAt);
            // The setting itself stays until the user chooses another folder.
            EXPECT_EQ(form->edt_dir->Text(), c.saved.substr(0, 2047));
            EXPECT_TRUE(form->rdo_onaji->Checked());
            if (withFiles) {
                EXPECT_EQ(form->Width(), 271);
                EXPECT_EQ(batches.calls, (std::vector<std::string>{"wav 1", "mp3 1"}));
            } else {
                EXPECT_TRUE(form->page_ctl->Visible());
                EXPECT_EQ(form->Width(), 337);
            }
            app.DestroyForm(form);
            QuitRequested();
        }
    }
}

// The folder chosen by the user is saved by OK in the file's own byte form (StoredBytes), with no
// SAVEDIR_UTF8 key, and a second start shows it again with no message.
TEST_F(SettingsTest, JapaneseSaveFolderGoesThroughTheFileAndBack) {
    // On a Japanese Windows the file holds them in code page 932, where ソ and 表 end in
    // the byte of a backslash.
    const std::string so = In("ソ");
    const std::string hyo = platform::JoinPath(so, "表");
    ASSERT_TRUE(platform::CreateFolderTree(hyo));
    WriteIni("SAVEDIR=" + so + "\nONAJI=0\n");
    app::TFmMain* form = Start();
    EXPECT_EQ(form->dir_lst->Directory(), so);
    form->dir_lst->UserChooseFolder(hyo);
    EXPECT_EQ(form->edt_dir->Text(), hyo);
    form->BitBtn1->UserClick();
    EXPECT_NE(RawIni().find(Lines("SAVEDIR=" + testing_support::StoredBytes(hyo) + "\n")),
              std::string::npos)
        << RawIni();
    EXPECT_EQ(Ini().find("SAVEDIR_UTF8"), std::string::npos) << "the file holds the name itself";
    app.DestroyForm(form);
    QuitRequested();

    // A fresh start reads what OK wrote.
    app::ResetUnitState();
    form = Start();
    EXPECT_EQ(form->edt_dir->Text(), hyo);
    EXPECT_EQ(form->dir_lst->Directory(), hyo);
    EXPECT_TRUE(renderer.Calls().empty());
}

// A folder whose name the file's code page cannot hold (Windows) is kept whole across
// starts, while SAVEDIR keeps what an older copy can use; a folder that an older copy
// saves since wins, and a name the file can hold again leaves no extra key behind.
TEST_F(SettingsTest, ASaveFolderOfAnyNameIsKeptAcrossStarts) {
    const std::string korean = In("한국어 😀");
    const std::string plain = In("plain");
    ASSERT_TRUE(platform::CreateFolderTree(korean));
    ASSERT_TRUE(platform::CreateFolderTree(plain));
    auto saveWith = [&](const std::string& folder) {
        WriteIni("ONAJI=0\n");
        app::TFmMain* form = Start();
        form->dir_lst->UserChooseFolder(folder);
        form->BitBtn1->UserClick();
        app.DestroyForm(form);
        QuitRequested();
        app::ResetUnitState();
    };
    auto shown = [&] {
        app::TFmMain* form = Start();
        const std::string text = form->edt_dir->Text();
        EXPECT_EQ(form->dir_lst->Directory(), text);
        EXPECT_TRUE(renderer.Calls().empty());
        app.DestroyForm(form);
        QuitRequested();
        app::ResetUnitState();
        return text;
    };
    saveWith(korean);
    // SAVEDIR is read raw, the way a copy that knows no SAVEDIR_UTF8 would see it.
    const std::string saved = platform::GetPrivateProfileString("MAIN", "SAVEDIR", "", iniPath);
    // ProfileStoredForm differs from the name when the file's code page cannot hold it; only then
    // is the extra key written.
    if (platform::ProfileStoredForm(korean) != korean) {
        // What an older copy reads: a folder it can enter (the short name under Wine).
        EXPECT_TRUE(platform::FolderExists(saved)) << saved;
        EXPECT_NE(Ini().find("SAVEDIR_UTF8="), std::string::npos);
    } else {
        EXPECT_EQ(saved, korean);
    }
    EXPECT_EQ(shown(), korean);
    // Starting twice gives the same folder, so a start by itself neither rewrites nor loses the
    // key.
    EXPECT_EQ(shown(), korean) << "a start saves nothing";

    // An older copy saves another folder: SAVEDIR alone changes.
    ASSERT_TRUE(platform::WritePrivateProfileString("MAIN", "SAVEDIR", plain, iniPath));
    EXPECT_EQ(shown(), plain);

    // A name the file holds: no extra key is left.
    WriteIni("ONAJI=0\nSAVEDIR=" + plain + "\nSAVEDIR_UTF8=C:%5Cold\n");
    {
        app::TFmMain* form = Start();
        form->dir_lst->UserChooseFolder(plain);
        form->BitBtn1->UserClick();
        app.DestroyForm(form);
        QuitRequested();
        app::ResetUnitState();
    }
    EXPECT_EQ(Ini().find("SAVEDIR_UTF8"), std::string::npos) << Ini();
    EXPECT_EQ(shown(), plain);
}

// An empty folder field shows the hint that says where the outputs go.
TEST_F(SettingsTest, EmptySaveFolderSaysWhereOutputsGo) {
    app::TFmMain* form = Start();
    EXPECT_EQ(form->edt_dir->Text(), "");
    EXPECT_EQ(form->edt_dir->TextHint(), app::kHintEmptySaveFolder);
}

}  // namespace
