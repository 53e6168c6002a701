#include "libs/partfiles/PartFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace partfiles {
namespace {

namespace fs = std::filesystem;

std::string Repeat(const std::string& piece, std::size_t times) {
    std::string s;
    for (std::size_t i = 0; i < times; ++i) s += piece;
    return s;
}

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
    const std::string made = RandomPartName("a.mp3");
    EXPECT_TRUE(IsPartName(made, "a.mp3")) << made;
    EXPECT_NE(RandomPartName("a.mp3"), made);
}

// Names up to the file system's limit of 255 bytes: the stem is the whole name while the
// temporary fits, else the longest beginning of whole UTF-8 characters that fits.
TEST(PartFiles, StemsLeaveRoomForTheAdditionsAndKeepCharactersWhole) {
    const std::string a3 = "\xE3\x81\x82";      // あ, 3 bytes
    const std::string e4 = "\xF0\x9F\x8E\xB5";  // 🎵, 4 bytes
    const std::string e2 = "\xC3\xA9";          // é, 2 bytes
    struct Case {
        const char* what;
        std::string name;
        std::size_t stem;  // bytes kept
    };
    const Case cases[] = {
        {"242 bytes: whole", std::string(238, 'n') + ".mp3", 242},
        {"243 bytes", std::string(239, 'n') + ".mp3", 242},
        {"250 bytes", std::string(246, 'n') + ".mp3", 242},
        {"255 bytes", std::string(251, 'n') + ".mp3", 242},
        {"243 bytes, the cut inside a 3-byte character", std::string(240, 'n') + a3, 240},
        {"250 bytes of 3-byte characters", Repeat(a3, 82) + ".mp3", 240},
        {"255 bytes, 4-byte characters", Repeat(e4, 62) + "abc.mp3", 240},
        {"255 bytes, 2-byte characters", "n" + Repeat(e2, 125) + ".mp3", 241},
        {"a cut right after a whole character", Repeat(a3, 80) + "nn" + ".mp3", 242},
        {"bytes that are no UTF-8 are cut at the byte", std::string(250, '\x80'), 242},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LE(c.name.size(), 255u);
        const std::string stem = Stem("", c.name);
        EXPECT_EQ(stem.size(), c.stem);
        EXPECT_EQ(c.name.compare(0, stem.size(), stem), 0) << "a beginning of the name";
        EXPECT_LE(stem.size() + kAddedLength, 255u);
    }
}

class PartFilesFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/partfiles-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        folder_ = dir_.string() + "/";
    }
    void TearDown() override {
        namelessFiles = true;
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
    std::string folder_;  // with its separator, as the libraries pass it
    std::vector<int> fds_;
};

TEST_F(PartFilesFolder, RemovesOnlyDeadLeftoversOfOurs) {
    Make(".a.mp3.dead01.part");
    Make(".a.mp3.dead02.part");
    Make(".a.mp3.just01.part", false);                  // a run killed a moment ago
    Hold(Make(".a.mp3.live01.part"));                   // a run still writing it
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

    EXPECT_EQ(RemoveStale(dir_.string(), "a.mp3"), 3);

    std::vector<std::string> expected = {
        ".a.mp3.folder.part", ".a.mp3.hardln.part", ".a.mp3.live01.part", ".a.mp3.symlnk.part",
        ".b.mp3.other1.part", "a.mp3.nodot1.part",  "linked.wav",         "target.wav"};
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

// Both ways of making the file: nameless then linked, and under its name within the
// folder's lock.
class PartFilesCreate : public PartFilesFolder, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        PartFilesFolder::SetUp();
        namelessFiles = GetParam();
    }
};

TEST_P(PartFilesCreate, AWritersFileIsLockedFromItsNameOnAndPutInPlace) {
    Make(".a.mp3.dead01.part", false);  // left a moment ago by a killed run
    std::string path;
    const int fd = Create(folder_, "a.mp3", path);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const std::string name = fs::path(path).filename();
    EXPECT_EQ(path, folder_ + name);
    EXPECT_TRUE(IsPartName(name, "a.mp3")) << name;
    EXPECT_EQ(Names(), std::vector<std::string>{name}) << "the leftover went at once";
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(
        st.st_mode & 0777, 0666u & ~[] {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            return mask;
        }());

    // Another run for the same destination leaves it alone while it is written.
    EXPECT_EQ(RemoveStale(folder_, "a.mp3"), 0);
    ASSERT_EQ(::write(fd, "frames", 6), 6);
    EXPECT_EQ(PutInPlaceAndClose(fd, path, folder_ + "a.mp3", outfiles::Placement::Replace),
              outfiles::Placed::Done);
    EXPECT_EQ(Names(), std::vector<std::string>{"a.mp3"});
    std::ifstream in(dir_ / "a.mp3");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "frames");

    // Once its writer is gone (a run killed while writing), the next run removes it.
    const int killed = Create(folder_, "a.mp3", path);
    ASSERT_GE(killed, 0);
    ::close(killed);
    EXPECT_EQ(RemoveStale(folder_, "a.mp3"), 1);
    EXPECT_EQ(Names(), std::vector<std::string>{"a.mp3"});
}

TEST_P(PartFilesCreate, NamesUpToTheLimitGetATemporaryThatFits) {
    for (const std::string& name :
         {std::string(255, 'n'), std::string(240, 'n') + "\xE3\x81\x82"}) {
        std::string path;
        const int fd = Create(folder_, name, path);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        const std::string temp = fs::path(path).filename();
        EXPECT_TRUE(IsPartName(temp, Stem(folder_, name))) << temp;
        EXPECT_EQ(PutInPlaceAndClose(fd, path, folder_ + name, outfiles::Placement::NoReplace),
                  outfiles::Placed::Done);
        EXPECT_EQ(Names(), std::vector<std::string>{name});
        fs::remove(dir_ / name);
    }
}

// Runs that start beside a live writer, over and over: never is the writer's file taken
// for a leftover, neither between its creation and its lock nor between its last write
// and its move into place.
TEST_P(PartFilesCreate, ALiveWritersFileIsNeverRemovedByAnotherRun) {
    constexpr int kOutputs = 3000;
    std::atomic<bool> done{false};
    std::atomic<int> removed{0};
    std::thread other([&] {
        while (!done) removed += RemoveStale(folder_, "a.mp3");
    });
    int failed = 0;
    for (int i = 0; i < kOutputs; ++i) {
        std::string path;
        const int fd = Create(folder_, "a.mp3", path);
        if (fd < 0) {
            ++failed;
            continue;
        }
        if (::write(fd, "frames", 6) != 6 ||
            PutInPlaceAndClose(fd, path, folder_ + "a.mp3", outfiles::Placement::Replace) !=
                outfiles::Placed::Done)
            ++failed;
    }
    done = true;
    other.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(Names(), std::vector<std::string>{"a.mp3"});
}

INSTANTIATE_TEST_SUITE_P(Ways, PartFilesCreate, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Nameless" : "UnderTheFolderLock";
                         });

}  // namespace
}  // namespace partfiles
