/*
 * Tests the folder helpers on a fresh mkdtemp tree: creating nested folders, listing subfolders,
 * and whether a folder can be entered or written. It then checks that StoredNames, which keeps
 * folder listings between calls, answers every path exactly as FindFirstName does, both on the
 * first call and on a repeat.
 */
#include "platform/Files.h"
#include "platform/Folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(Folders, CreateListAndEnter) {
    char pattern[] = "/tmp/tovanek-folders-XXXXXX";
    const fs::path root = ::mkdtemp(pattern);
    ASSERT_TRUE(CreateFolderTree((root / "b/deep/er").string()));
    // Creating a tree that already exists still succeeds, while a path that runs through a file
    // fails.
    ASSERT_TRUE(CreateFolderTree((root / "b/deep/er").string()));  // already there
    fs::create_directory(root / "a");
    std::ofstream(root / "file") << "x";
    fs::create_directory_symlink(root / "a", root / "link");
    EXPECT_FALSE(CreateFolderTree((root / "file/sub").string()));

    // Only folders are listed, a link to a folder among them, in the order a, b, link; a missing
    // folder gives an empty list.
    EXPECT_EQ(ListSubfolders(root.string()), (std::vector<std::string>{"a", "b", "link"}));
    EXPECT_TRUE(ListSubfolders((root / "missing").string()).empty());
    EXPECT_TRUE(CanEnterFolder((root / "b/deep").string()));
    EXPECT_FALSE(CanEnterFolder((root / "file").string()));
    EXPECT_FALSE(CanEnterFolder((root / "missing").string()));
    EXPECT_TRUE(FolderWritable(root.string()));
    EXPECT_FALSE(FolderWritable((root / "file").string()));
    fs::remove_all(root);
}

TEST(Folders, StoredNamesAgreeWithTheSingleLookUp) {
    char pattern[] = "/tmp/tovanek-names-XXXXXX";
    const fs::path root = ::mkdtemp(pattern);
    fs::create_directory(root / "Music Folder");
    for (const char* n : {"Long File Name.WAV", "a.mp3", "b c.wav"})
        std::ofstream(root / "Music Folder" / n) << "x";
    fs::create_directory(root / "locked");
    std::ofstream(root / "locked" / "in.wav") << "x";
    StoredNames names;
    const std::string r = root.string();
    for (const std::string& path :
         {r + "/Music Folder/Long File Name.WAV", r + "/Music Folder/a.mp3",
          r + "/Music Folder/b c.wav", r + "/Music Folder", r + "/Music Folder/missing.wav",
          r + "/missing/a.mp3", r + "/Music Folder/", r + "/Music Folder/.", std::string("/"),
          r + "/locked/in.wav", std::string("")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(names.Find(path), FindFirstName(path));
        EXPECT_EQ(names.Find(path), FindFirstName(path));  // from the kept listing
    }
    // A folder that cannot be listed still gives the name as asked.
    fs::permissions(root / "locked", fs::perms::owner_exec);
    StoredNames fresh;
    EXPECT_EQ(fresh.Find(r + "/locked/in.wav"), "in.wav");
    // Full rights come back so remove_all can list and delete the folder.
    fs::permissions(root / "locked", fs::perms::owner_all);
    fs::remove_all(root);
}

}  // namespace
}  // namespace platform
