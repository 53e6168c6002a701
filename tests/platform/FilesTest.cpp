/*
 * Exercises the platform file helpers on real files in a fresh mkdtemp folder, which each test
 * gets in SetUp and loses in TearDown. P turns a name into a path inside that folder, and Write
 * and Read move whole contents in binary mode so null bytes survive. The tests cover finding a
 * stored name, existence and the read-only bit, deletion, whether a new file may replace a path,
 * copies that either replace completely or leave the destination alone, and absolute paths.
 * Permission, symlink, chdir and fork calls tie them to a POSIX system.
 */
#include "platform/Files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/tovanek-files-XXXXXX";
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array and not a
        // string literal.
        root_ = ::mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(root_); }
    std::string P(const std::string& name) const { return (root_ / name).string(); }
    void Write(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the next call.
        std::ofstream(P(name), std::ios::binary) << text;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(P(name), std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    fs::path root_;
};

TEST_F(FilesTest, FindFirstNameGivesTheStoredLastElement) {
    fs::create_directory(root_ / "Music Folder");
    Write("Music Folder/Long File Name.WAV", "x");
    EXPECT_EQ(FindFirstName(P("Music Folder/Long File Name.WAV")), "Long File Name.WAV");
    EXPECT_EQ(FindFirstName(P("Music Folder")), "Music Folder");
    EXPECT_EQ(FindFirstName(P("Music Folder/missing.wav")), std::nullopt);
    EXPECT_EQ(FindFirstName(P("missing/Long File Name.WAV")), std::nullopt);
    EXPECT_EQ(FindFirstName("/"), std::nullopt);
    EXPECT_EQ(FindFirstName(""), std::nullopt);
    EXPECT_EQ(FindFirstName(P("Music Folder/")), std::nullopt);
    // Relative to the current folder.
    const std::string cwd = CurrentFolder();
    // The working folder is restored afterwards, so later tests see the folder they started in.
    ASSERT_EQ(::chdir(root_.c_str()), 0);
    EXPECT_EQ(FindFirstName("Music Folder"), "Music Folder");
    ASSERT_EQ(::chdir(cwd.c_str()), 0);
}

TEST_F(FilesTest, ExistenceAndTheReadOnlyBit) {
    Write("a.wav", "x");
    fs::create_directory(root_ / "dir");
    EXPECT_TRUE(FileOrFolderExists(P("a.wav")));
    EXPECT_TRUE(FileOrFolderExists(P("dir")));
    EXPECT_FALSE(FileOrFolderExists(P("b.wav")));
    EXPECT_FALSE(FolderExists(P("a.wav")));
    EXPECT_TRUE(FolderExists(P("dir")));

    EXPECT_FALSE(IsReadOnly(P("a.wav")));
    ASSERT_TRUE(SetReadOnly(P("a.wav")));
    EXPECT_TRUE(IsReadOnly(P("a.wav")));
    // After SetReadOnly every write and execute bit must be gone; only read bits may stay.
    EXPECT_EQ(fs::status(P("a.wav")).permissions() & fs::perms::all & ~fs::perms::owner_read &
                  ~fs::perms::group_read & ~fs::perms::others_read,
              fs::perms::none);
    EXPECT_FALSE(DeleteFile(P("a.wav"))) << "a read-only file stays until it is reset";
    ASSERT_TRUE(SetAttributesNormal(P("a.wav")));
    EXPECT_FALSE(IsReadOnly(P("a.wav")));
    EXPECT_FALSE(SetAttributesNormal(P("b.wav")));
    EXPECT_FALSE(SetReadOnly(P("b.wav")));
}

TEST_F(FilesTest, DeleteRemovesFilesOnly) {
    Write("a.wav", "x");
    fs::create_directory(root_ / "dir");
    EXPECT_TRUE(DeleteFile(P("a.wav")));
    EXPECT_FALSE(fs::exists(P("a.wav")));
    EXPECT_FALSE(DeleteFile(P("a.wav")));
    EXPECT_FALSE(DeleteFile(P("dir")));
    EXPECT_TRUE(fs::exists(P("dir")));
}

// A read-only file counts as replaceable, and so does a link to a file. A folder, a link to a
// folder and a path under a missing folder do not.
TEST_F(FilesTest, WhatANewFileCanReplace) {
    Write("file", "x");
    Write("read-only", "x");
    fs::permissions(P("read-only"), fs::perms::owner_read);
    fs::create_directory(root_ / "dir");
    fs::create_symlink(P("dir"), P("link-to-dir"));
    fs::create_symlink(P("file"), P("link-to-file"));
    const struct {
        const char* name;
        bool replaceable;
    } cases[] = {
        {"missing", true}, {"file", true},         {"read-only", true},    {"dir", false},
        {"dir/", false},   {"link-to-dir", false}, {"link-to-file", true}, {"no-dir/a", false},
    };
    for (const auto& c : cases) EXPECT_EQ(CanReplaceFile(P(c.name)), c.replaceable) << c.name;

    // A folder this process cannot write, seen by an ordinary user.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::create_directory(root_ / "locked");
    Write("locked/a.mp3", "x");
    fs::permissions(P("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    // Root ignores permission bits. So as root the test hands locked to id 65534 and checks from a
    // child that gives up root for that id, where the owner bits r-x then apply.
    if (::geteuid() != 0) {
        EXPECT_FALSE(CanReplaceFile(P("locked/a.mp3")));
    } else {
        ASSERT_EQ(::chown(P("locked").c_str(), 65534, 65534), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            const bool ok = ::setresuid(65534, 65534, 65534) == 0;
            ::_exit(ok && !CanReplaceFile(P("locked/a.mp3")) ? 0 : 1);
        }
        int status = -1;
        ::waitpid(child, &status, 0);
        // A status of 0 means the child exited normally with code 0. It does so only when dropping
        // root worked and CanReplaceFile said no.
        EXPECT_EQ(status, 0);
    }
    // Write permission is given back so TearDown can empty locked.
    fs::permissions(P("locked"), fs::perms::owner_all);
}

TEST_F(FilesTest, ResettingAttributesNeverActsThroughALink) {
    Write("target", "x");
    fs::permissions(P("target"), fs::perms::owner_read);
    fs::create_symlink(P("target"), P("link"));
    // Resetting through the link succeeds but leaves the target read-only, and deleting the link
    // keeps the target.
    EXPECT_TRUE(SetAttributesNormal(P("link")));
    EXPECT_TRUE(IsReadOnly(P("target")));
    EXPECT_TRUE(DeleteFile(P("link")));
    EXPECT_TRUE(fs::exists(P("target")));
}

TEST_F(FilesTest, CopyReplacesWholeOrKeepsTheDestination) {
    std::string big(300000, '\0');
    // Since 7 is odd, the bytes cycle through all 256 values, nulls included; for example, i = 37
    // gives 259, which is stored as 3.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    Write("src", big);
    Write("old", "old");
    ASSERT_TRUE(CopyFile(P("src"), P("new"), true));
    EXPECT_EQ(Read("new"), big);
    // With the last argument true, an existing destination is refused and left as it was; with
    // false it is overwritten.
    EXPECT_FALSE(CopyFile(P("src"), P("old"), true));
    EXPECT_EQ(Read("old"), "old");
    ASSERT_TRUE(CopyFile(P("src"), P("old"), false));
    EXPECT_EQ(Read("old"), big);

    ASSERT_TRUE(SetReadOnly(P("old")));
    EXPECT_FALSE(CopyFile(P("src"), P("old"), false));
    EXPECT_FALSE(CopyFile(P("missing"), P("x"), false));
    EXPECT_FALSE(CopyFile(P("src"), P("no/such/folder"), false));
    fs::create_directory(root_ / "dir");
    EXPECT_FALSE(CopyFile(P("src"), P("dir"), false));
    // Folders are rejected as source and as destination alike. src, old, new and dir are the four
    // entries the count below expects.
    EXPECT_FALSE(CopyFile(P("dir"), P("y"), false));
    // Only the files made here: no temporary copy is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 4);
}

TEST_F(FilesTest, AbsolutePathsAndTheExecutable) {
    const std::string cwd = CurrentFolder();
    ASSERT_EQ(::chdir(root_.c_str()), 0);
    EXPECT_EQ(CurrentFolder(), fs::canonical(root_).string());
    // MakeAbsolute only prefixes the working folder and keeps . and .. as written; an absolute
    // path comes back unchanged.
    EXPECT_EQ(MakeAbsolute("a/../b.wav"), fs::canonical(root_).string() + "/a/../b.wav");
    EXPECT_EQ(MakeAbsolute("/x/./y"), "/x/./y");
    ASSERT_EQ(::chdir("/"), 0);
    // From the root folder the result has a single slash, not two.
    EXPECT_EQ(MakeAbsolute("b.wav"), "/b.wav");
    ASSERT_EQ(::chdir(cwd.c_str()), 0);
    EXPECT_EQ(ExecutablePath(), fs::canonical("/proc/self/exe").string());
}

}  // namespace
}  // namespace platform
