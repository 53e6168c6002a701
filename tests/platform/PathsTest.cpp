/*
 * Checks the path helpers against a table of Windows and POSIX examples, then against whole paths
 * and the host. Each table row is split with FolderPart, FolderOfFile, FileNamePart and
 * ExtensionPart under the syntax the row names. The pieces are then rebuilt by JoinPath after
 * ChangeExtension, so one row fixes how splitting and joining fit together. The host test ties
 * HostSyntax to the build platform and checks that the executable's folder and name rebuild its
 * full path.
 */
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include "platform/Files.h"

namespace platform {
namespace {

// One row holds the syntax to parse with and each helper's expected result. In every row JoinPath
// inserts a separator, so a folder already ending in one ("C:\" for "C:\a.wav") gives a doubled
// separator in mp3Beside, and an empty folder ("a.wav") gives a leading one.
struct PathCase {
    bool windows;
    const char* path;
    // Everything up to and including the last separator, or a Windows drive's colon ("C:a.wav"
    // gives "C:"); it is empty when there is neither.
    const char* folderPart;
    // Like folderPart without its single trailing separator, except that a root ("C:\", "/") and a
    // doubled separator ("C:\dir\\") are kept whole.
    const char* folderOfFile;
    const char* fileName;
    // From the last dot of the name on, with its case kept. A dot in a folder name ("x.y") does
    // not count, and a name without a dot gives an empty extension.
    const char* extension;
    const char* mp3Beside;  // JoinPath(FolderOfFile, ChangeExtension(FileNamePart, ".mp3"))
};

// The same examples in both syntaxes where they make sense. Names of other scripts are
// UTF-8, whose bytes are never ASCII: "表" (whose code page 932 form ends in the byte of
// '\') and Korean names split as any other.
const PathCase kCases[] = {
    {true, "C:\\a.wav", "C:\\", "C:\\", "a.wav", ".wav", "C:\\\\a.mp3"},
    {true, "C:\\music\\a.wav", "C:\\music\\", "C:\\music", "a.wav", ".wav", "C:\\music\\a.mp3"},
    {true, "C:\\表\\a.wav", "C:\\表\\", "C:\\表", "a.wav", ".wav", "C:\\表\\a.mp3"},
    {true, "C:\\in\\한국어", "C:\\in\\", "C:\\in", "한국어", "", "C:\\in\\한국어.mp3"},
    {true, "C:\\in\\😀.wav", "C:\\in\\", "C:\\in", "😀.wav", ".wav", "C:\\in\\😀.mp3"},
    {true, "C:\\in\\a.b.wav", "C:\\in\\", "C:\\in", "a.b.wav", ".wav", "C:\\in\\a.b.mp3"},
    {true, "C:\\in\\Live.WAV", "C:\\in\\", "C:\\in", "Live.WAV", ".WAV", "C:\\in\\Live.mp3"},
    {true, "C:\\in\\readme", "C:\\in\\", "C:\\in", "readme", "", "C:\\in\\readme.mp3"},
    {true, "C:\\x.y\\name", "C:\\x.y\\", "C:\\x.y", "name", "", "C:\\x.y\\name.mp3"},
    {true, "C:a.wav", "C:", "C:", "a.wav", ".wav", "C:\\a.mp3"},
    {true, "C:\\dir\\\\a.wav", "C:\\dir\\\\", "C:\\dir\\\\", "a.wav", ".wav", "C:\\dir\\\\\\a.mp3"},
    {true, "\\\\srv\\share\\a.wav", "\\\\srv\\share\\", "\\\\srv\\share", "a.wav", ".wav",
     "\\\\srv\\share\\a.mp3"},
    {true, "a.wav", "", "", "a.wav", ".wav", "\\a.mp3"},
    {false, "/a.wav", "/", "/", "a.wav", ".wav", "//a.mp3"},
    {false, "/music/a.wav", "/music/", "/music", "a.wav", ".wav", "/music/a.mp3"},
    {false, "/\xE9\x9F\xB3/a.wav", "/\xE9\x9F\xB3/", "/\xE9\x9F\xB3", "a.wav", ".wav",
     "/\xE9\x9F\xB3/a.mp3"},
    {false, "/in/a.b.wav", "/in/", "/in", "a.b.wav", ".wav", "/in/a.b.mp3"},
    {false, "/in/Live.WAV", "/in/", "/in", "Live.WAV", ".WAV", "/in/Live.mp3"},
    {false, "/in/readme", "/in/", "/in", "readme", "", "/in/readme.mp3"},
    {false, "/x.y/name", "/x.y/", "/x.y", "name", "", "/x.y/name.mp3"},
    // No drives and no backslash separators in this syntax.
    {false, "C:a.wav", "", "", "C:a.wav", ".wav", "/C:a.mp3"},
    {false, "/in/a\\b.wav", "/in/", "/in", "a\\b.wav", ".wav", "/in/a\\b.mp3"},
};

TEST(Paths, SplitAndJoinInBothSyntaxes) {
    for (const PathCase& c : kCases) {
        // The syntax comes from the row, not the host, so both tables run on every platform.
        const PathSyntax& s = c.windows ? WindowsSyntax() : PosixSyntax();
        SCOPED_TRACE(std::string(c.windows ? "windows " : "posix ") + c.path);
        EXPECT_EQ(FolderPart(c.path, s), c.folderPart);
        EXPECT_EQ(FolderOfFile(c.path, s), c.folderOfFile);
        EXPECT_EQ(FileNamePart(c.path, s), c.fileName);
        EXPECT_EQ(ExtensionPart(c.path, s), c.extension);
        // The extension is changed on the bare name, which is then rejoined. For example,
        // "C:\in\a.b.wav" gives "a.b.mp3" beside "C:\in", and a name with no extension has ".mp3"
        // appended.
        EXPECT_EQ(JoinPath(FolderOfFile(c.path, s),
                           ChangeExtension(FileNamePart(c.path, s), ".mp3", s), s),
                  c.mp3Beside);
    }
}

// Only the last name of the whole path is examined, so the dot in "x.y" is left alone and ".mp3"
// is appended.
TEST(Paths, ChangeExtensionWorksOnWholePaths) {
    EXPECT_EQ(ChangeExtension("C:\\x.y\\name", ".mp3", WindowsSyntax()), "C:\\x.y\\name.mp3");
    EXPECT_EQ(ChangeExtension("C:\\in\\take.wav", ".mp3", WindowsSyntax()), "C:\\in\\take.mp3");
    EXPECT_EQ(ChangeExtension("/x.y/name", ".wav", PosixSyntax()), "/x.y/name.wav");
    EXPECT_EQ(ChangeExtension("/in/a.MP3", ".wav", PosixSyntax()), "/in/a.wav");
}

// Only A to Z are lowered; the bytes of "Ä" pass through unchanged in both syntaxes, so no
// multi-byte character is altered.
TEST(Paths, LowerAnsiLowersAsciiLettersOnly) {
    EXPECT_EQ(LowerAnsi("C:\\Ä\\SONG.WAV", WindowsSyntax()), "c:\\Ä\\song.wav");
    // Lowering before ExtensionPart makes a case-insensitive extension check: ".Wav" becomes
    // ".wav".
    EXPECT_EQ(ExtensionPart(LowerAnsi("C:\\in\\Take.Wav", WindowsSyntax()), WindowsSyntax()),
              ".wav");
    EXPECT_EQ(LowerAnsi("/\xC3\x84/AB.MP3", PosixSyntax()), "/\xC3\x84/ab.mp3");
}

TEST(Paths, TheHostSyntaxAndTheExecutableFolderHoldsTheTests) {
#if defined(_WIN32)
    // Compared by address, so HostSyntax must return the very object of the matching syntax.
    EXPECT_EQ(&HostSyntax(), &WindowsSyntax());
    const std::string name = "platform_tests.exe";
#else
    EXPECT_EQ(&HostSyntax(), &PosixSyntax());
    const std::string name = "platform_tests";
#endif
    const std::string exe = ExecutablePath();
    ASSERT_FALSE(exe.empty());
    // Without a syntax argument the helpers use the host syntax, and the folder and name must
    // rebuild the exact path.
    EXPECT_EQ(JoinPath(ExecutableFolder(), FileNamePart(exe)), exe);
    EXPECT_EQ(FileNamePart(exe), name);
}

}  // namespace
}  // namespace platform
