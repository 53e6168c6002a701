/*
 * Checks PutInPlace and LinkIntoPlace, which move a finished temporary file onto its destination
 * name, on a POSIX file system. The fixture's constructor makes a fresh directory with mkdtemp and
 * its destructor removes it with everything inside, so each test starts empty and builds its names
 * through P. Without replacing, both functions must fill a free name, leave a taken name or a
 * dangling symlink untouched and report DestinationExists. With replacing, a symlink destination
 * is itself replaced rather than written through.
 */
#include "libs/common/PutInPlace.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace outfiles {
namespace {

namespace fs = std::filesystem;

class PutInPlaceTest : public ::testing::Test {
  protected:
    PutInPlaceTest() {
        // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable array,
        // not a string literal.
        char pattern[] = "/tmp/tovanek-place-XXXXXX";
        root_ = ::mkdtemp(pattern);
    }
    ~PutInPlaceTest() override { fs::remove_all(root_); }
    std::string P(const std::string& name) const { return (root_ / name).string(); }
    static void Write(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    fs::path root_;
};

// Both ways of placing without replacing: the exclusive rename, and the hard link that
// stands in for it where the file system has no such rename.
TEST_F(PutInPlaceTest, WithoutReplacingATakenNameStaysAsItIs) {
    using Place = Placed (*)(const std::string&, const std::string&);
    // The lambda has no captures, so it converts to the plain function pointer Place and sits in
    // one array with LinkIntoPlace, which takes no Placement.
    const Place ways[] = {
        [](const std::string& t, const std::string& d) {
            return PutInPlace(t, d, Placement::NoReplace);
        },
        LinkIntoPlace,
    };
    for (Place place : ways) {
        Write(P("tmp"), "new");
        EXPECT_EQ(place(P("tmp"), P("free")), Placed::Done);
        EXPECT_EQ(Read(P("free")), "new");
        EXPECT_FALSE(fs::exists(P("tmp")));

        Write(P("tmp"), "new");
        Write(P("taken"), "theirs");
        EXPECT_EQ(place(P("tmp"), P("taken")), Placed::DestinationExists);
        EXPECT_EQ(Read(P("taken")), "theirs");
        EXPECT_EQ(Read(P("tmp")), "new") << "left for the caller to remove";

        // The link points at a name that does not exist, so a check that follows links would see a
        // free name; placing must still treat it as taken.
        fs::create_symlink(P("nowhere"), P("dangling"));
        EXPECT_EQ(place(P("tmp"), P("dangling")), Placed::DestinationExists);
        EXPECT_TRUE(fs::is_symlink(P("dangling")));
        // Clearing every name lets the next function in the loop start from an empty directory;
        // fs::remove on a name that is not there returns false instead of throwing.
        for (const char* name : {"tmp", "free", "taken", "dangling"}) fs::remove(P(name));
    }
}

TEST_F(PutInPlaceTest, ReplacingTakesALinksPlaceNotItsTarget) {
    Write(P("target"), "old");
    fs::create_symlink(P("target"), P("link"));
    Write(P("tmp"), "new");
    EXPECT_EQ(PutInPlace(P("tmp"), P("link"), Placement::Replace), Placed::Done);
    EXPECT_FALSE(fs::is_symlink(P("link")));
    EXPECT_EQ(Read(P("link")), "new");
    EXPECT_EQ(Read(P("target")), "old");
}

}  // namespace
}  // namespace outfiles
