// The folder list and the drive combo, over temporary folders that stand in for volumes.
#include <filesystem>

#include "framework/DirectoryListBox.h"
#include "framework/DriveComboBox.h"
#include "framework/EInOutError.h"
#include "framework/Form.h"
#include "framework/VolumeQueries.h"
#include "platform/Paths.h"
#include "platform/Shell.h"
#include "tests/framework/TestApp.h"
#include "tests/support/TempFolder.h"

#if defined(_WIN32)
#include <windows.h>
#endif

using namespace framework;
using platform::JoinPath;

namespace {

class FolderControlsTest : public testing_support::HeadlessAppTest {
  protected:
    struct F : TForm {
        F() : TForm("F") {}
    };
    FolderControlsTest() {
        EXPECT_FALSE(root.empty()) << "no temporary folder";
        platform::CreateFolderTree(JoinPath(volA, JoinPath("music", "live")));
        platform::CreateFolderTree(JoinPath(volA, "out"));
        platform::CreateFolderTree(JoinPath(volB, "backup"));
        // Two folders play the part of two mounted volumes.
        SetVolumeQueriesForTesting(FoldersAsVolumes({volA, volB}));
        form = app.CreateForm<F>();
        drive = form->CreateControl<TDriveComboBox>("drive_cmb");
        list = form->CreateControl<TDirectoryListBox>("dir_lst");
        drive->SetDirList(list);
        list->SetDirectory(music);
        drive->SetDrive(volA);
        list->OnChange = [this](TObject*) { events.push_back("list " + list->Directory()); };
        drive->OnChange = [this](TObject*) { events.push_back("drive " + drive->Drive()); };
    }
    ~FolderControlsTest() override { SetVolumeQueriesForTesting(std::nullopt); }

    // The subfolders the list shows after its chain.
    std::vector<std::string> Subfolders() const {
        return std::vector<std::string>(list->Items().begin() + list->ChainLength(),
                                        list->Items().end());
    }

    testing_support::TempFolder temp{"tovanek-folders"};
    std::string root = temp.Path();
    std::string volA = JoinPath(root, "volA"), volB = JoinPath(root, "volB");
    std::string music = JoinPath(volA, "music"), live = JoinPath(music, "live");
    F* form = nullptr;
    TDriveComboBox* drive = nullptr;
    TDirectoryListBox* list = nullptr;
    std::vector<std::string> events;
};

TEST_F(FolderControlsTest, ListShowsTheChainThenTheSubfolders) {
    const auto& items = list->Items();
    ASSERT_GE(items.size(), 2u);
    // The root of the chain: "C:\\" on Windows (the drive of the temporary folder).
#if defined(_WIN32)
    EXPECT_EQ(items.front(), root.substr(0, 3));
#else
    EXPECT_EQ(items.front(), "/");
#endif
    EXPECT_EQ(items[static_cast<std::size_t>(list->ChainLength()) - 1], "music");
    EXPECT_EQ(items.back(), "live");
    EXPECT_EQ(list->ItemIndex(), list->ChainLength() - 1);
    EXPECT_EQ(list->ItemPath(list->ChainLength()), live);
    EXPECT_EQ(list->ItemPath(list->ChainLength() - 2), volA);

    list->UserSelectItem(list->ChainLength());  // into "live"
    EXPECT_EQ(list->Directory(), live);
    EXPECT_EQ(events, (std::vector<std::string>{"list " + live}));
}

TEST_F(FolderControlsTest, HiddenFoldersShowOnlyInsideAHiddenFolder) {
#if defined(_WIN32)
    // Hidden by the attribute; a leading dot hides nothing on Windows (Wine, however,
    // reports dot names as hidden, so none is used here).
    const std::string cache = JoinPath(volA, "cache"), deep = "deep";
    const auto hide = [](const std::string& folder) {
        ASSERT_TRUE(::SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_HIDDEN));
    };
#else
    const std::string cache = JoinPath(volA, ".cache"), deep = ".deep";
    const auto hide = [](const std::string&) {};
#endif
    platform::CreateFolderTree(JoinPath(cache, deep));
    platform::CreateFolderTree(JoinPath(cache, "plain"));
    hide(cache);
    hide(JoinPath(cache, deep));
    list->SetDirectory(volA);
    EXPECT_EQ(Subfolders(), (std::vector<std::string>{"music", "out"}));
    list->SetDirectory(cache);
    EXPECT_EQ(list->Items()[static_cast<std::size_t>(list->ChainLength()) - 1],
              platform::FileNamePart(cache));
    EXPECT_EQ(Subfolders(), (std::vector<std::string>{deep, "plain"}));
}

TEST_F(FolderControlsTest, FolderThatCannotBeEnteredRaisesAndChangesNothing) {
    EXPECT_THROW(list->SetDirectory(JoinPath(volA, "gone")), EInOutError);
    EXPECT_EQ(list->Directory(), music);
    list->SetDirectory("");  // empty: stays
    list->SetDirectory(music +
                       platform::HostSyntax().separator);  // the same folder in another spelling
    EXPECT_TRUE(events.empty());

    list->UserChooseFolder(JoinPath(volA, "gone"));  // by the user: the error box
    ASSERT_EQ(renderer.Calls().size(), 1u);
    EXPECT_EQ(renderer.Calls()[0].flags, MB_OK | MB_ICONSTOP);
    EXPECT_EQ(list->Directory(), music);
}

TEST_F(FolderControlsTest, NewDriveGoesToTheListAndRaisesChangeSameDriveIsIgnored) {
    drive->SetDrive(volA);
    EXPECT_TRUE(events.empty());

    drive->SetDrive(volB);
    EXPECT_EQ(list->Directory(), volB);
    EXPECT_EQ(drive->ItemIndex(), 1);
    // The list changes first (passed on), then the combo reports its own change.
    EXPECT_EQ(events, (std::vector<std::string>{"list " + volB, "drive " + volB}));

    // Back on the first volume, the list returns to the folder it showed there.
    events.clear();
    drive->UserSelectItem(0);
    EXPECT_EQ(list->Directory(), music);
    EXPECT_EQ(events.back(), "drive " + volA);
}

TEST_F(FolderControlsTest, EmptyDriveSelectsNothingAndLeavesTheList) {
    drive->SetDrive("");
    EXPECT_EQ(drive->ItemIndex(), -1);
    EXPECT_EQ(list->Directory(), music);
    EXPECT_EQ(events, (std::vector<std::string>{"drive "}));
    drive->SetDrive("");
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(FolderControlsTest, VolumeThatCannotBeEnteredLeavesTheListWhereItIs) {
    std::filesystem::remove_all(volB);
    EXPECT_THROW(list->SetDrive(volB), EInOutError);  // the list itself says so
    EXPECT_TRUE(events.empty());
    drive->SetDrive(volB);  // the combo still reports the drive it was given
    EXPECT_EQ(list->Directory(), music);
    EXPECT_EQ(events, (std::vector<std::string>{"drive " + volB}));
}

}  // namespace
