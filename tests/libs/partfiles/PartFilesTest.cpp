#include "libs/partfiles/PartFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace partfiles {
namespace {

namespace fs = std::filesystem;

TEST(PartFiles, OnlyOurOwnPatternForTheDestinationMatches) {
    const std::pair<const char*, bool> cases[] = {
        {".a.mp3.Ab3dE9.part", true},   {".a.mp3.zzzzzz.part", true},
        {".a.mp3.Ab3dE.part", false},   {".a.mp3.Ab3dE90.part", false},
        {".a.mp3.Ab-dE9.part", false},  {"a.mp3.Ab3dE9.part", false},
        {".b.mp3.Ab3dE9.part", false},  {".a.mp3.Ab3dE9.part~", false},
        {".a.mp3.Ab3dE9.parts", false}, {".a.mp3.Ab3dE9.tmp", false},
        {".xa.mp3.Ab3dE9.part", false}, {".a.mp3", false},
    };
    for (const auto& [name, matches] : cases) EXPECT_EQ(IsPartName(name, "a.mp3"), matches) << name;
    EXPECT_FALSE(IsPartName("..Ab3dE9.part", ""));
}

class PartFilesFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/partfiles-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        for (int fd : fds_) ::close(fd);
        fs::remove_all(dir_);
    }
    fs::path Make(const std::string& name, bool old = true) {
        const fs::path path = dir_ / name;
        std::ofstream(path) << "frames";
        if (old)
            fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
        return path;
    }
    // A live writer: holds the lock as the libraries do.
    void Hold(const fs::path& path) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(LockForWriting(fd));
        fds_.push_back(fd);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
    std::vector<int> fds_;
};

TEST_F(PartFilesFolder, RemovesOnlyDeadLeftoversOfOurs) {
    Make(".a.mp3.dead01.part");
    Make(".a.mp3.dead02.part");
    Hold(Make(".a.mp3.live01.part"));                   // a run still writing it
    Make(".a.mp3.new001.part", false);                  // made after this process began
    Make(".b.mp3.other1.part");                         // another destination
    Make("a.mp3.nodot1.part");                          // not our pattern
    fs::create_directory(dir_ / ".a.mp3.folder.part");  // not a file
    const fs::path target = Make("target.wav");
    fs::create_symlink(target, dir_ / ".a.mp3.symlnk.part");  // a link, whatever it points at
    fs::create_hard_link(Make("linked.wav"), dir_ / ".a.mp3.hardln.part");
    if (::geteuid() == 0) {
        // Someone else's file, even in a folder we may write.
        ASSERT_EQ(::chown(Make(".a.mp3.theirs.part").c_str(), 65534, 65534), 0);
    }

    EXPECT_EQ(RemoveStale(dir_.string(), "a.mp3"), 2);

    std::vector<std::string> expected = {
        ".a.mp3.folder.part", ".a.mp3.hardln.part", ".a.mp3.live01.part",
        ".a.mp3.new001.part", ".a.mp3.symlnk.part", ".b.mp3.other1.part",
        "a.mp3.nodot1.part",  "linked.wav",         "target.wav"};
    if (::geteuid() == 0) expected.push_back(".a.mp3.theirs.part");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(), expected);
}

TEST_F(PartFilesFolder, AFolderThatCannotBeReadIsLeftAlone) {
    EXPECT_EQ(RemoveStale((dir_ / "missing").string(), "a.mp3"), 0);
    // The current folder when the destination has none.
    const fs::path before = fs::current_path();
    fs::current_path(dir_);
    Make(".a.mp3.dead01.part");
    EXPECT_EQ(RemoveStale("", "a.mp3"), 1);
    fs::current_path(before);
    EXPECT_TRUE(Names().empty());
}

}  // namespace
}  // namespace partfiles
