// The long form of paths, against a table of stored names and against a real folder.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "app/LongPath.h"
#include "platform/Shell.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Utf8Path.h"

namespace {

// The names a file system stores, by the path that is looked up.
std::map<std::string, std::string>& Stored() {
    // One table, local to this function, that both the tests and FakeLookup use; each test
    // replaces it whole before it looks anything up.
    static std::map<std::string, std::string> names;
    return names;
}
// Only an exact match of the whole path is found, so letter case counts here; any other path gives
// nullopt.
std::optional<std::string> FakeLookup(const std::string& path) {
    auto it = Stored().find(path);
    if (it == Stored().end()) return std::nullopt;
    return it->second;
}

// Each part is looked up by the path up to and including it. A drive ("D:", "C:\") and the server
// and share of a UNC path are kept as given. If any part is not found, the whole path comes back
// unchanged, even when its folder is in the table ("C:\MUSIC\missing.wav").
TEST(ExpandLongPath, WindowsSyntax) {
    const platform::PathSyntax& win = platform::WindowsSyntax();
    Stored() = {
        {"C:\\MUSIC\\LONGFI~1.WAV", "Long file name.wav"},
        {"C:\\MUSIC", "Music"},
        {"C:\\in", "in"},
        {"\\\\server\\share\\DIR\\F.WAV", "f.wav"},
        {"\\\\server\\share\\DIR", "Dir"},
        {"C:\\表\\A.WAV", "a.wav"},
        {"C:\\表", "表"},
        {"C:\\한국어\\😀.WAV", "😀.wav"},
        {"C:\\한국어", "한국어"},
    };
    struct Case {
        std::string given, expected;
    } cases[] = {
        {"C:\\MUSIC\\LONGFI~1.WAV", "C:\\Music\\Long file name.wav"},
        {"D:", "D:"},
        {"C:\\", "C:\\"},
        {"C:\\MUSIC\\missing.wav", "C:\\MUSIC\\missing.wav"},  // not found: all as given
        {"\\\\server\\share\\DIR\\F.WAV", "\\\\server\\share\\Dir\\f.wav"},
        {"C:\\表\\A.WAV", "C:\\表\\a.wav"},
        {"C:\\한국어\\😀.WAV", "C:\\한국어\\😀.wav"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(app::ExpandLongPath(c.given, win, FakeLookup), c.expected) << c.given;
    }
}

// The lookups use the path as given: "/Music/TAKE.WAV" finds "take.wav", and then "/Music" finds
// "music". "/" is never looked up, and a missing folder ("/gone") leaves the whole path as given.
TEST(ExpandLongPath, PosixSyntaxStopsAtTheRoot) {
    const platform::PathSyntax& posix = platform::PosixSyntax();
    Stored() = {
        {"/Music/TAKE.WAV", "take.wav"},
        {"/Music", "music"},
        {"/music", "music"},
    };
    struct Case {
        std::string given, expected;
    } cases[] = {
        {"/Music/TAKE.WAV", "/music/take.wav"},
        {"/", "/"},
        {"/Music/gone.wav", "/Music/gone.wav"},
        {"/gone/TAKE.WAV", "/gone/TAKE.WAV"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(app::ExpandLongPath(c.given, posix, FakeLookup), c.expected) << c.given;
    }
    // LongNameOf gives the stored name of the last part alone, or "" when the path is not found.
    EXPECT_EQ(app::LongNameOf("/Music/TAKE.WAV", FakeLookup), "take.wav");
    EXPECT_EQ(app::LongNameOf("/nothing", FakeLookup), "");
}

// Without a lookup function, the file system itself is asked.
TEST(ExpandLongPath, RealFolder) {
    using platform::JoinPath;
    testing_support::TempFolder temp("tovanek-long");
    const std::string& dir = temp.Path();
    ASSERT_FALSE(dir.empty());
    const std::string sub = JoinPath(dir, "Sub Dir");
    ASSERT_TRUE(platform::CreateFolderTree(sub));
    std::ofstream(JoinPath(sub, "Take One.wav")) << "x";
    // A path whose names are already in their stored form comes back as it is, and a missing file
    // comes back as given.
    EXPECT_EQ(app::ExpandLongPath(JoinPath(sub, "Take One.wav")), JoinPath(sub, "Take One.wav"));
    EXPECT_EQ(app::ExpandLongPath(JoinPath(sub, "none.wav")), JoinPath(sub, "none.wav"));
    EXPECT_EQ(app::LongNameOf(sub), "Sub Dir");
#if defined(_WIN32)
    // Names are found whatever their letter case, and come back as stored, in any script.
    const std::string so = JoinPath(dir, "ソ 한국어");
    const std::string hyo = JoinPath(so, "表 😀 Take.wav");
    ASSERT_TRUE(platform::CreateFolderTree(so));
    std::ofstream(testing_support::FsPath(hyo)) << "x";
    struct Case {
        std::string given, expected;
    } cases[] = {
        {JoinPath(dir, "SUB DIR\\TAKE ONE.WAV"), JoinPath(sub, "Take One.wav")},
        {JoinPath(dir, "ソ 한국어\\表 😀 take.WAV"), hyo},
        {JoinPath(dir, "ソ 한국어\\none.wav"), JoinPath(so, "none.wav")},
    };
    for (const Case& c : cases) EXPECT_EQ(app::ExpandLongPath(c.given), c.expected) << c.given;
    EXPECT_EQ(app::LongNameOf(so), "ソ 한국어");
#endif
}

}  // namespace
