// Windows: a leftover is a file of our pattern that can be deleted; a live writer's file,
// held open without delete sharing as the libraries hold it, cannot be.
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libs/partfiles/PartFiles.h"

namespace partfiles {
namespace {

namespace fs = std::filesystem;

class PartFilesWin32Folder : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("partfiles-" + std::to_string(::GetCurrentProcessId()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        for (int fd : fds_) ::_close(fd);
        for (const auto& e : fs::directory_iterator(dir_))
            ::SetFileAttributesA(e.path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(dir_);
    }
    fs::path Make(const std::string& name) {
        const fs::path path = dir_ / name;
        std::ofstream(path) << "frames";
        return path;
    }
    // A live writer: the file opened as the libraries create theirs.
    void Hold(const fs::path& path) {
        const int fd = ::_sopen(path.string().c_str(), _O_WRONLY | _O_BINARY, _SH_DENYWR,
                                _S_IREAD | _S_IWRITE);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(LockForWriting(fd));
        fds_.push_back(fd);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
    std::vector<int> fds_;
};

TEST_F(PartFilesWin32Folder, RemovesOnlyDeadLeftoversOfOurs) {
    Make(".a.mp3.dead01.part");
    Make(".a.mp3.dead02.part");
    Hold(Make(".a.mp3.live01.part"));                   // a run still writing it
    Make(".b.mp3.other1.part");                         // another destination
    Make("a.mp3.nodot1.part");                          // not our pattern
    fs::create_directory(dir_ / ".a.mp3.folder.part");  // not a file
    ASSERT_TRUE(
        ::SetFileAttributesA(Make(".a.mp3.rdonly.part").string().c_str(), FILE_ATTRIBUTE_READONLY));

    // With and without the folder's last separator.
    EXPECT_EQ(RemoveStale(dir_.string(), "a.mp3"), 2);
    EXPECT_EQ(RemoveStale(dir_.string() + "\\", "a.mp3"), 0);

    const std::vector<std::string> expected = {".a.mp3.folder.part", ".a.mp3.live01.part",
                                               ".a.mp3.rdonly.part", ".b.mp3.other1.part",
                                               "a.mp3.nodot1.part"};
    EXPECT_EQ(Names(), expected);
}

TEST_F(PartFilesWin32Folder, AWritersFileIsHeldFromItsCreationAndPutInPlace) {
    const std::string folder = dir_.string() + "\\";
    Make(".a.mp3.dead01.part");  // left a moment ago by a killed run
    std::string path;
    const int fd = Create(folder, "a.mp3", path);
    ASSERT_GE(fd, 0);
    const std::string name = fs::path(path).filename().string();
    EXPECT_TRUE(IsPartName(name, "a.mp3")) << name;
    // Hidden while unfinished (a leading dot hides nothing on Windows), and the finished
    // file not.
    EXPECT_NE(::GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(Names(), std::vector<std::string>{name}) << "the leftover went at once";
    EXPECT_EQ(RemoveStale(folder, "a.mp3"), 0) << "a live writer's file stays";
    ASSERT_EQ(::_write(fd, "frames", 6), 6);
    EXPECT_EQ(PutInPlaceAndClose(fd, path, folder + "a.mp3", outfiles::Placement::Replace),
              outfiles::Placed::Done);
    EXPECT_EQ(Names(), std::vector<std::string>{"a.mp3"});
    EXPECT_EQ(::GetFileAttributesA((folder + "a.mp3").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);

    // Once its writer is gone, the next run removes it.
    const int killed = Create(folder, "a.mp3", path);
    ASSERT_GE(killed, 0);
    ::_close(killed);
    EXPECT_EQ(RemoveStale(folder, "a.mp3"), 1);
    EXPECT_EQ(Names(), std::vector<std::string>{"a.mp3"});
}

// A name that fills MAX_PATH with its folder and ends in characters beyond the BMP ("😀",
// four bytes of UTF-8 and two units of UTF-16 each): the temporary's stem is cut between
// two of them so that its path fits, counted in the units the system counts.
TEST_F(PartFilesWin32Folder, ADestinationThatFillsThePathGetsATemporaryThatFits) {
    const fs::path deeper = dir_ / "a-folder-that-makes-the-path-longer";
    fs::create_directory(deeper);
    const std::string folder = fs::absolute(deeper).string() + "\\";
    ASSERT_GE(folder.size(), 32u);
    ASSERT_LT(folder.size(), 200u);
    const std::size_t units = MAX_PATH - 1 - folder.size();  // characters of the name
    std::string name(units - 18, 'n');
    for (int i = 0; i < 7; ++i) name += "😀";
    name += ".mp3";
    const std::string stem = Stem(folder, name);
    // The path's room less the 13 added: two of them, of four bytes each.
    EXPECT_EQ(stem, name.substr(0, units - 18 + 4 * 2));
    std::string path;
    const int fd = Create(folder, name, path);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(path.compare(0, folder.size(), folder), 0);
    EXPECT_TRUE(IsPartName(path.substr(folder.size()), stem));
    EXPECT_EQ(PutInPlaceAndClose(fd, path, folder + name, outfiles::Placement::NoReplace),
              outfiles::Placed::Done);
    const std::wstring wide = fs::path(std::u8string(name.begin(), name.end())).wstring();
    const std::wstring whole = deeper.wstring() + L"\\" + wide;
    const DWORD attributes = ::GetFileAttributesW(whole.c_str());
    EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    ::DeleteFileW(whole.c_str());
    EXPECT_TRUE(fs::is_empty(deeper));
}

TEST_F(PartFilesWin32Folder, TheCurrentFolderWhenTheDestinationHasNone) {
    EXPECT_EQ(RemoveStale((dir_ / "missing").string(), "a.mp3"), 0);
    const fs::path before = fs::current_path();
    fs::current_path(dir_);
    Make(".a.mp3.dead01.part");
    EXPECT_EQ(RemoveStale("", "a.mp3"), 1);
    fs::current_path(before);
    EXPECT_TRUE(Names().empty());
}

}  // namespace
}  // namespace partfiles
