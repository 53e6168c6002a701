// Windows: the finished output takes its place through MoveFileExA.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "libs/common/PutInPlace.h"

namespace outfiles {
namespace {

namespace fs = std::filesystem;

class PutInPlaceWin32Test : public ::testing::Test {
  protected:
    // The directory name carries the process id, so test processes running at the same time do not
    // share it; create_directories also succeeds if the directory is already there.
    PutInPlaceWin32Test() {
        root_ = fs::temp_directory_path() /
                ("tovanek-place-" + std::to_string(::GetCurrentProcessId()));
        fs::create_directories(root_);
    }
    ~PutInPlaceWin32Test() override {
        // Every top-level entry is reset to FILE_ATTRIBUTE_NORMAL before remove_all, which clears
        // the read-only mark the first test puts on dest if that test stops before dest is
        // replaced.
        for (const auto& e : fs::directory_iterator(root_))
            ::SetFileAttributesA(e.path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(root_);
    }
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

TEST_F(PutInPlaceWin32Test, ReplaceTakesAnyFilesPlaceAReadOnlyOneToo) {
    // The same replace runs against a plain destination and then a read-only one; SCOPED_TRACE
    // tags any failure with the pass it came from.
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly);
        Write(P("dest"), "old");
        if (readOnly) {
            // ASSERT stops here if the mark cannot be set, since the second pass would otherwise
            // only repeat the plain case.
            ASSERT_TRUE(::SetFileAttributesA(P("dest").c_str(), FILE_ATTRIBUTE_READONLY));
        }
        Write(P("tmp"), "new");
        EXPECT_EQ(PutInPlace(P("tmp"), P("dest"), Placement::Replace), Placed::Done);
        EXPECT_EQ(Read(P("dest")), "new");
        EXPECT_FALSE(fs::exists(P("tmp")));
        // The file that now holds the name is the new one, so it must not carry over the read-only
        // mark of the file it replaced.
        EXPECT_FALSE(::GetFileAttributesA(P("dest").c_str()) & FILE_ATTRIBUTE_READONLY);
    }
    // Nothing there: placed as well.
    Write(P("tmp"), "new");
    EXPECT_EQ(PutInPlace(P("tmp"), P("free"), Placement::Replace), Placed::Done);
    EXPECT_EQ(Read(P("free")), "new");
}

TEST_F(PutInPlaceWin32Test, WithoutReplacingATakenNameStaysAsItIs) {
    using Place = Placed (*)(const std::string&, const std::string&);
    // The lambda has no captures, so it converts to the plain function pointer Place and can sit
    // in one array with LinkIntoPlace.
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
        // The three names are cleared so that the next function in the loop starts from an empty
        // directory again.
        for (const char* name : {"tmp", "free", "taken"}) fs::remove(P(name));
    }
}

}  // namespace
}  // namespace outfiles
