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
