/*
 * Checks IsSamePathName, which compares path text with repeated separators collapsed but keeps
 * case and trailing separators. Also checks StampOf, which identifies the file found under a path,
 * through symbolic links, so that a later change to that file is noticed.
 */
#include "platform/SameFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(SameFileTest, PathNamesAlikeUpToRepeatedSeparators) {
    EXPECT_TRUE(IsSamePathName("/m//a.wav", "/m/a.wav"));
    EXPECT_TRUE(IsSamePathName("//a.mp3", "/a.mp3"));
    EXPECT_FALSE(IsSamePathName("/m/a.wav", "/m/a.WAV"));
    EXPECT_FALSE(IsSamePathName("/m/a.wav", "/m/a.wav/"));
}

TEST(SameFileTest, AStampChangesWithTheFileUnderThePath) {
    char pattern[] = "/tmp/tovanek-stamp-XXXXXX";
    const fs::path root = ::mkdtemp(pattern);
    const std::string a = (root / "a.wav").string();
    std::ofstream(a) << "take one";
    // Moved an hour back so that the rewrite below gives a clearly different time even with coarse
    // file timestamps.
    fs::last_write_time(a, fs::file_time_type::clock::now() - std::chrono::hours(1));
    fs::create_symlink(a, root / "link");
    const std::optional<FileStamp> first = StampOf(a);
    ASSERT_TRUE(first);
    EXPECT_EQ(StampOf((root / "link").string()), first) << "through a link: the file itself";
    EXPECT_EQ(StampOf(a), first);

    // The same byte written again: same size, new time.
    const int fd = ::open(a.c_str(), O_WRONLY);
    // A one-byte overwrite in place keeps the size at 8 bytes, so only the time can tell the
    // stamps apart.
    ASSERT_EQ(::pwrite(fd, "t", 1, 0), 1);
    ::close(fd);
    EXPECT_NE(StampOf(a), first);

    // Another file renamed over it.
    const std::optional<FileStamp> second = StampOf(a);
    std::ofstream((root / "new").string()) << "take one";
    fs::rename(root / "new", a);
    EXPECT_NE(StampOf(a), second);
    // A missing file gives no stamp at all rather than an empty one.
    EXPECT_FALSE(StampOf((root / "missing").string()));
    fs::remove_all(root);
}

}  // namespace
}  // namespace platform
