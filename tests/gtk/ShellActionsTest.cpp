// The shortcut installer and the help button over the headless renderer, with the
// desktop, Send To and applications folders in a temporary home.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/SettingsFile.h"
#include "app/UDialog.h"
#include "app/UMain.h"
#include "framework/Application.h"
#include "framework/HeadlessRenderer.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Shell.h"

namespace fs = std::filesystem;

namespace {

// Reads in binary so entries compare byte for byte, line endings included. A file that cannot be
// opened reads as an empty string.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A short 16-bit stereo PCM WAV file of silence.
void WriteWav(const std::string& path) {
    // There are 4410 frames of 4 bytes each (2 channels of 16 bits), so 17640 bytes: a tenth of a
    // second at 44100 Hz.
    const std::uint32_t bytes = 4410 * 4;
    std::ofstream out(path, std::ios::binary);
    // RIFF fields are little-endian, low byte first. For example, 44100 = 0x0000AC44 is written as
    // 44 AC 00 00.
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto u16 = [&](std::uint16_t v) {
        out.put(static_cast<char>(v & 0xFF));
        out.put(static_cast<char>(v >> 8));
    };
    out.write("RIFF", 4);
    // The RIFF size counts everything after this field: 4 for "WAVE", 8 + 16 for the fmt chunk and
    // 8 for the data header make 36, plus the samples.
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    // The fmt chunk is 16 bytes long. It holds format 1 (PCM), 2 channels and 44100 Hz. The byte
    // rate is 44100 × 4 = 176400, the block align is 4 bytes per frame, and there are 16 bits per
    // sample.
    u32(16);
    u16(1);
    u16(2);
    u32(44100);
    u32(44100 * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    // Zero samples are silence in signed 16-bit PCM.
    out.write(std::string(bytes, '\0').data(), bytes);
}

// Each test gets a temporary root holding a private home, the environment variables it touches
// saved and redirected, a settings path of root/main.ini (not written unless a test writes it),
// and a main form on the headless renderer.
class ShellActionsTest : public ::testing::Test {
  protected:
    ShellActionsTest() {
        // Empties the message queue before the form exists, so messages posted during an earlier
        // test are not dispatched in this one.
        DrainQueue();
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array rather
        // than a string literal.
        char pattern[] = "/tmp/tovanek-shell-XXXXXX";
        root = mkdtemp(pattern);
        home = root / "home";
        fs::create_directories(home / ".config");
        // Every variable that the fixture or a test changes is recorded, an unset one as nullopt,
        // so the destructor can put back both values and absences.
        for (const char* v :
             {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "PATH", "XDG_DATA_DIRS",
              "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
              "GNOME_DESKTOP_SESSION_ID", "DISPLAY", "WAYLAND_DISPLAY", "BROWSER"}) {
            const char* old = std::getenv(v);
            saved.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
        }
        // With XDG_CONFIG_HOME and XDG_DATA_HOME unset, the XDG defaults apply: ~/.config and
        // ~/.local/share under the temporary home.
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
        // No gio here: marking a launcher trusted must not depend on it.
        setenv("PATH", (root / "bin").c_str(), 1);
        // The file does not exist until a test writes it, so settings read through this path are
        // empty by default.
        app::SetSettingsPathForTesting((root / "main.ini").string());
        // Called before the form is created, so the form starts from the unit's reset state rather
        // than from what a previous test left.
        app::ResetUnitState();
        application.SetTitle("Tovanek");
        application.SetArguments({"tovanek"});
        fm = application.CreateForm<app::TFmMain>(app::TFmMain::Options{.designTimeEncoder = true});
    }
    // Restores each saved variable, then removes the whole temporary tree. It drains the queue
    // again, so messages posted by this test's actions, such as the help opener's result, do not
    // reach the next form.
    ~ShellActionsTest() override {
        for (auto& [name, value] : saved) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        app::SetSettingsPathForTesting(std::nullopt);
        fs::remove_all(root);
        DrainQueue();
    }
    // Loops until PeekMessage finds nothing more; each message is dropped undispatched.
    static void DrainQueue() {
        platform::Msg msg;
        while (platform::PeekMessage(msg, true)) {
        }
    }
    // The temporary link the installer writes beside the program before copying it to its place.
    // The tests expect it gone after both successful and failed presses.
    fs::path Temporary() const {
        return fs::path(platform::ExecutableFolder()) / app::ShortcutFileName;
    }
    // The entry a shortcut must hold on this machine.
    static std::string ExpectedEntry() {
        // Path and Icon take the executable's folder, so the expected text depends on where the
        // build runs. Exec uses the same quoting function as the installer.
        const std::string folder = platform::ExecutableFolder();
        return "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Tovanek\nComment=0\n"
               "Exec=" +
               platform::DesktopExecLine(platform::ExecutablePath()) + "\nPath=" + folder +
               "/\nIcon=" + folder +
               "/tovanek-48.png\nTerminal=false\nMimeType=audio/x-wav;audio/wav;audio/mpeg;\n"
               "Categories=AudioVideo;Audio;\n";
    }
    // A run of a command line, no shell unless it asks for one: the status, or -1.
    static int Run(const std::vector<std::string>& args, const fs::path& folder,
                   std::string* output = nullptr) {
        // The command runs through sh, with cd first and && so that a failed cd runs nothing. Each
        // argument is single-quoted, and an embedded quote becomes '\'' (close, escaped quote,
        // reopen). For example, it's becomes 'it'\''s', so no argument is interpreted by the
        // shell.
        std::string line = "cd '" + folder.string() + "' &&";
        for (const std::string& a : args) {
            std::string quoted = "'";
            for (char c : a) quoted += (c == '\'') ? std::string("'\\''") : std::string(1, c);
            line += " " + quoted + "'";
        }
        // Stdin from /dev/null keeps a tool from waiting on input. Stderr is merged, so the
        // captured output holds the error text too.
        line += " </dev/null 2>&1";
        FILE* pipe = ::popen(line.c_str(), "r");
        if (!pipe) return -1;
        char buffer[4096];
        std::string text;
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
        if (output) *output = text;
        // pclose gives a wait status, not the bare exit code. It is still 0 only for a clean exit
        // with status 0, which is all the callers compare against.
        return ::pclose(pipe);
    }

    // Members are built in declaration order: the renderer before the application that takes it by
    // reference, and the application is destroyed first.
    fs::path root, home;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    framework::HeadlessRenderer renderer;
    framework::TApplication application{renderer};
    app::TFmMain* fm = nullptr;
};

TEST_F(ShellActionsTest, DesktopShortcutIsAnExecutableEntryReplacedOnTheSecondPress) {
    // The paths below spell out this name, so a different reset value would make them test the
    // wrong file.
    ASSERT_EQ(app::ShortcutFileName, "Tovanek.desktop");
    fs::create_directories(home / "Desktop");
    const fs::path placed = home / "Desktop" / "Tovanek.desktop";
    // The click handler is shared, and the sender selects the action. btn_sendto writes the
    // desktop shortcut.
    fm->btn_sendtoClick(fm->btn_sendto);
    ASSERT_TRUE(fs::exists(placed));
    EXPECT_EQ(ReadAll(placed), ExpectedEntry());
    EXPECT_FALSE(fs::exists(Temporary()));
    // The owner's execute bit must be set on the placed launcher.
    struct stat st {};
    ASSERT_EQ(stat(placed.c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    // desktop-file-validate exits with 0 only when it reports no errors. std::system returns the
    // shell's wait status, which is 0 only then.
    const std::string cmd = "/usr/bin/desktop-file-validate '" + placed.string() + "' 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);

    // The second press overwrites whatever lies there, leaving one shortcut.
    std::ofstream(placed, std::ios::binary | std::ios::trunc) << "stale";
    // A file already standing at the temporary name must not stop the second press, and must be
    // gone afterwards.
    std::ofstream(Temporary(), std::ios::binary) << "a file of that name beside the program";
    fm->btn_sendtoClick(fm->btn_sendto);
    EXPECT_EQ(ReadAll(placed), ExpectedEntry());
    EXPECT_FALSE(fs::exists(Temporary()));
    // Exactly one entry in Desktop means the overwrite left neither a copy under another name nor
    // a backup.
    EXPECT_EQ(std::distance(fs::directory_iterator(home / "Desktop"), fs::directory_iterator()), 1);
    // The renderer records every dialog call, so an empty list means no message was shown.
    EXPECT_TRUE(renderer.Calls().empty());  // success is not announced
}

// System tools are on PATH here, unlike the fixture's root/bin, which does not exist.
TEST_F(ShellActionsTest, SendToWritesAnEntryForEveryFileManager) {
    setenv("PATH", "/usr/bin:/bin", 1);
    // BitBtn3 writes an entry into each file manager's folder under the home.
    fm->btn_sendtoClick(fm->BitBtn3);
    EXPECT_TRUE(renderer.Calls().empty());
    const std::string exe = platform::ExecutablePath();
    // The script passes every selected name through unchanged with "$@", and the program path is
    // single-quoted.
    const std::string script = "#!/bin/sh\nexec '" + exe + "' \"$@\"\n";
    const std::string icon = platform::ExecutableFolder() + "/tovanek-48.png";
    // Each case gives the path under home, the exact content and the exact permission bits. The
    // shared ones (Thunar, Nemo) are 0644, and the ones that are run as programs are 0755.
    const struct {
        const char* path;
        std::string content;
        fs::perms mode;
    } cases[] = {
        {".local/share/Thunar/sendto/Tovanek.desktop", ExpectedEntry(), fs::perms(0644)},
        {".local/share/nautilus/scripts/Tovanek", script, fs::perms(0755)},
        {".config/caja/scripts/Tovanek", script, fs::perms(0755)},
        {".local/share/nemo/actions/Tovanek.nemo_action",
         "[Nemo Action]\nName=Tovanek\nComment=Tovanek\nExec='" + exe +
             "' %F\nSelection=notnone\nExtensions=wav;mp3;\nQuote=double\n",
         fs::perms(0644)},
        {".local/share/kio/servicemenus/Tovanek.desktop",
         "[Desktop Entry]\nType=Service\nMimeType=audio/x-wav;audio/wav;audio/mpeg;\n"
         "Actions=convert;\nX-KDE-ServiceTypes=KonqPopupMenu/Plugin\n\n"
         "[Desktop Action convert]\nName=Tovanek\nIcon=" +
             icon + "\nExec=" + platform::DesktopExecLine(exe) + "\n",
         fs::perms(0755)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ReadAll(home / c.path), c.content);
        // Masking with perms::all keeps only the nine rwx bits, so the comparison with an octal
        // mode is exact.
        EXPECT_EQ(fs::status(home / c.path).permissions() & fs::perms::all, c.mode);
    }
    EXPECT_FALSE(fs::exists(Temporary()));
    EXPECT_FALSE(fs::exists(home / "Desktop"));
    // Nothing among the applications: see the next two tests.
    EXPECT_FALSE(fs::exists(home / ".local/share/applications"));
}

// The default application for audio files, in a private set of XDG folders: the
// system's data folders hold only a player entry for both types (and the MIME database),
// there are no configuration folders besides the user's, and no desktop is named.
class DefaultApplicationTest : public ShellActionsTest {
  protected:
    // The private data folder also links the real MIME database, so gio and xdg-mime can still map
    // types once XDG_DATA_DIRS no longer names /usr/share.
    DefaultApplicationTest() {
        const fs::path system = root / "system";
        fs::create_directories(system / "applications");
        fs::create_directory_symlink("/usr/share/mime", system / "mime");
        std::ofstream(system / "applications" / "player.desktop")
            << "[Desktop Entry]\nType=Application\nName=Player\nExec=true %F\n"
               "MimeType=audio/mpeg;audio/x-wav;\n";
        setenv("XDG_DATA_DIRS", system.c_str(), 1);
        // root/etc does not exist, so no system mimeapps.list picks a default.
        setenv("XDG_CONFIG_DIRS", (root / "etc").c_str(), 1);
        // With no desktop named, desktop-specific mimeapps lists do not apply, and the choice
        // rests on the handlers that are found.
        unsetenv("XDG_CURRENT_DESKTOP");
        setenv("PATH", "/usr/bin:/bin", 1);
        // All three tools must exist; otherwise every test of this fixture skips.
        available = fs::exists("/usr/bin/gio") && fs::exists("/usr/bin/xdg-mime") &&
                    fs::exists("/usr/bin/update-desktop-database");
        // update-desktop-database writes mimeinfo.cache in that folder, which lists player.desktop
        // as a handler for both of its types.
        if (available) Run({"update-desktop-database", (system / "applications").string()}, root);
    }
    // The default of one type as GLib's file managers pick it (`gio mime`) and as
    // xdg-open does (`xdg-mime query default`).
    std::pair<std::string, std::string> DefaultsFor(const std::string& type) const {
        std::string gio, xdg;
        Run({"env", "LC_ALL=C", "gio", "mime", type}, root, &gio);
        // Only the first line matters; it names the default, and any further lines list other
        // handlers.
        gio = gio.substr(0, gio.find('\n'));
        const std::string marker = "Default application for ";
        // rfind(marker, 0) == 0 is a starts-with test. A first line of the form "Default
        // application for …: player.desktop" gives player.desktop, taken after the last ": ". Any
        // other first line comes back prefixed with "none: ", so a failure shows what gio said.
        gio = gio.rfind(marker, 0) == 0 ? gio.substr(gio.rfind(": ") + 2) : "none: " + gio;
        Run({"xdg-mime", "query", "default", type}, root, &xdg);
        while (!xdg.empty() && xdg.back() == '\n') xdg.pop_back();
        return {gio, xdg};
    }
    void ExpectThePlayerIsTheDefault() const {
        // These are the two types the player entry declares.
        for (const char* type : {"audio/mpeg", "audio/x-wav"}) {
            SCOPED_TRACE(type);
            const auto [gio, xdg] = DefaultsFor(type);
            EXPECT_EQ(gio, "player.desktop");
            EXPECT_EQ(xdg, "player.desktop");
        }
    }
    bool available = false;
};

TEST_F(DefaultApplicationTest, MakingTheLaunchersLeavesThePlayerTheDefault) {
    if (!available) GTEST_SKIP() << "needs gio, xdg-mime and update-desktop-database";
    ExpectThePlayerIsTheDefault();
    fs::create_directories(home / "Desktop");
    fm->btn_sendtoClick(fm->btn_sendto);
    // Both launcher kinds are made, so neither may change a default.
    fm->btn_sendtoClick(fm->BitBtn3);
    EXPECT_TRUE(renderer.Calls().empty());
    ExpectThePlayerIsTheDefault();
    // The user's choices of applications are not touched.
    EXPECT_FALSE(fs::exists(home / ".config" / "mimeapps.list"));
    EXPECT_FALSE(fs::exists(home / ".local/share/applications"));
}

TEST_F(DefaultApplicationTest, SendToRemovesTheOpenWithEntryOfEarlierVersionsOnly) {
    if (!available) GTEST_SKIP() << "needs gio, xdg-mime and update-desktop-database";
    // What earlier versions put among the user's applications, and an entry of the same
    // name that starts another program.
    const std::string earlier =
        "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Tovanek\nComment=0\nExec=" +
        platform::DesktopExecLine(platform::ExecutablePath()) +
        "\nTerminal=false\nMimeType=audio/x-wav;audio/wav;audio/mpeg;\n"
        "Categories=AudioVideo;Audio;\nNoDisplay=true\n";
    const std::string another =
        "[Desktop Entry]\nType=Application\nName=Tovanek\nExec=/bin/true %F\n"
        "MimeType=audio/x-wav;audio/mpeg;\nNoDisplay=true\n";
    const fs::path apps = home / ".local/share/applications";
    const struct {
        const char* name;
        std::string entry;
        bool removed;
    } cases[] = {{"earlier", earlier, true}, {"another program's", another, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is rebuilt on each round, because each round ends by deleting it.
        fs::create_directories(apps);
        std::ofstream(apps / "Tovanek.desktop") << c.entry;
        // Refreshing the user's cache makes gio see the planted entry as a handler.
        Run({"update-desktop-database", apps.string()}, root);
        // This checks the setup: before the press, the planted entry really is the default, so the
        // outcome after the press means something.
        ASSERT_EQ(DefaultsFor("audio/mpeg").first, "Tovanek.desktop");  // what it did
        fm->btn_sendtoClick(fm->BitBtn3);
        EXPECT_TRUE(renderer.Calls().empty());
        EXPECT_EQ(fs::exists(apps / "Tovanek.desktop"), !c.removed);
        // Only after a removal is the player expected back; the kept entry stays the default.
        if (c.removed) ExpectThePlayerIsTheDefault();
        fs::remove_all(apps);
    }
}

TEST_F(ShellActionsTest, AShortcutNameThatIsNotAPlainFileNameIsRefused) {
    fs::create_directories(home / "Desktop");
    std::ofstream(home / "victim.txt") << "mine";
    // The names cover a parent-relative path, a subfolder, the two dot entries and an empty name.
    // None of them is a plain file name, so both buttons must refuse each of them.
    for (const char* name : {"../victim.txt", "a/b.desktop", ".", "..", ""}) {
        SCOPED_TRACE(name);
        app::ShortcutFileName = name;
        for (framework::TBitBtn* button : {fm->btn_sendto, fm->BitBtn3}) {
            // Calls are cleared before each press, so the count of one is per press.
            renderer.ClearCalls();
            fm->btn_sendtoClick(button);
            ASSERT_EQ(renderer.Calls().size(), 1u);
            EXPECT_EQ(renderer.Calls()[0].text, "ショートカットの作成に失敗しました。");
        }
    }
    EXPECT_EQ(ReadAll(home / "victim.txt"), "mine");
    EXPECT_TRUE(fs::is_empty(home / "Desktop"));
    EXPECT_FALSE(fs::exists(home / ".local/share/Thunar/victim.txt"));
    // With "../victim.txt", the temporary link beside the program would have landed in the
    // executable folder's parent.
    EXPECT_FALSE(fs::exists(fs::path(platform::ExecutableFolder()).parent_path() / "victim.txt"));
}

TEST_F(ShellActionsTest, FailuresInSeveralPlacesAreSaidOncePerClick) {
    // The data folder is a file: five of the six places cannot be made.
    std::ofstream(root / "data-is-a-file") << "x";
    // XDG_DATA_HOME names a regular file, so nothing can be created under it.
    setenv("XDG_DATA_HOME", (root / "data-is-a-file").c_str(), 1);
    // Two clicks show that each click gives exactly one message, however many places fail, and
    // that a repeated click behaves the same.
    for (int click = 0; click < 2; ++click) {
        renderer.ClearCalls();
        fm->btn_sendtoClick(fm->BitBtn3);
        ASSERT_EQ(renderer.Calls().size(), 1u);
        EXPECT_EQ(renderer.Calls()[0].text, "ショートカットの作成に失敗しました。");
    }
    // Caja's script lives under ~/.config, outside the data folder, so it is still written despite
    // the other failures.
    EXPECT_TRUE(fs::exists(home / ".config/caja/scripts/Tovanek"));  // the rest is done
}

TEST_F(ShellActionsTest, AMissingDesktopFolderIsMadeWhereTheUserDirsNameIt) {
    const struct {
        const char* name;
        std::string line;  // XDG_DESKTOP_DIR in user-dirs.dirs, none when empty
        fs::path folder;   // the launcher's folder; empty when it cannot be made
    } cases[] = {
        {"no user-dirs.dirs", "", home / "Desktop"},
        {"under $HOME", "XDG_DESKTOP_DIR=\"$HOME/Mein Platz/デスクトップ\"",
         home / "Mein Platz" / "デスクトップ"},
        {"absolute", "XDG_DESKTOP_DIR=\"" + (root / "desk top").string() + "\"", root / "desk top"},
        {"under a file", "XDG_DESKTOP_DIR=\"$HOME/a file/Desktop\"", fs::path()},
    };
    // This regular file blocks the last case, whose desktop folder would have to be created inside
    // it.
    std::ofstream(home / "a file") << "x";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no user-dirs.dirs; fs::remove of a missing file returns false
        // without throwing.
        fs::remove(home / ".config" / "user-dirs.dirs");
        if (!c.line.empty()) {
            // The file starts with a comment line, as xdg-user-dirs-update writes it, so the
            // reader must skip comments.
            std::ofstream(home / ".config" / "user-dirs.dirs")
                << "# written by xdg-user-dirs-update\n"
                << c.line << "\n";
        }
        renderer.ClearCalls();
        fm->btn_sendtoClick(fm->btn_sendto);
        // An empty folder marks the case that must fail with exactly one message.
        if (c.folder.empty()) {
            ASSERT_EQ(renderer.Calls().size(), 1u);
            EXPECT_EQ(renderer.Calls()[0].text, "ショートカットの作成に失敗しました。");
        } else {
            EXPECT_TRUE(renderer.Calls().empty());
            EXPECT_EQ(ReadAll(c.folder / "Tovanek.desktop"), ExpectedEntry());
        }
    }
    EXPECT_FALSE(fs::exists(Temporary()));
}

// Saves each kind of entry with ShellLink and runs it the way its file manager does. A .mp3 must
// then appear beside each .wav. The test needs the built program beside the tests, and gio.
TEST_F(ShellActionsTest, EachEntryRunAsItsFileManagerRunsItConverts) {
    const std::string program = platform::ExecutableFolder() + "/tovanek";
    if (!fs::exists(program) || !fs::exists("/usr/bin/gio")) {
        GTEST_SKIP() << "needs the built program and gio";
    }
    setenv("PATH", "/usr/bin:/bin", 1);
    // The space and the non-ASCII characters in the folder and file names exercise each kind's
    // quoting.
    const fs::path music = root / "my music 音楽";
    fs::create_directories(music);
    // The launched program gets this file through TOVANEK_INI below.
    std::ofstream(root / "main.ini") << "[MAIN]\nONAJI=1\nSLEEP=0\nWAIT=0\n";
    platform::ShellLink link;
    link.targetPath = program;
    link.description = "0";
    link.workingDirectory = platform::ExecutableFolder() + "/";
    link.name = "Tovanek";
    // Each command starts through env with DISPLAY and WAYLAND_DISPLAY removed and two TOVANEK_
    // variables added.
    const std::vector<std::string> env = {"env",
                                          "-u",
                                          "DISPLAY",
                                          "-u",
                                          "WAYLAND_DISPLAY",
                                          "TOVANEK_RENDERER=headless",
                                          "TOVANEK_INI=" + (root / "main.ini").string()};
    // The Exec value of a key in a written entry, as its reader gets it.
    auto execOf = [](const std::string& text) {
        // Adding 6 skips the "\nExec=" prefix; the value runs to the end of that line. In the
        // service menu, the only Exec key is in the action group, so that is the one found.
        const std::size_t at = text.find("\nExec=") + 6;
        return text.substr(at, text.find('\n', at) - at);
    };
    const struct {
        const char* manager;
        platform::LinkKind kind;
    } cases[] = {
        {"thunar", platform::LinkKind::Launcher},
        {"nautilus", platform::LinkKind::Script},
        {"nemo", platform::LinkKind::NemoAction},
        {"dolphin", platform::LinkKind::ServiceMenu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.manager);
        // Each manager gets its own file name, so an .mp3 left from an earlier case cannot satisfy
        // this one.
        const std::string name = std::string("曲 ") + c.manager + " take 1.wav";
        WriteWav((music / name).string());
        const fs::path entry = root / (std::string(c.manager) + ".entry");
        // If Save fails, there is nothing to run, so the test stops here.
        ASSERT_TRUE(link.Save(entry.string(), c.kind));
        const std::string text = ReadAll(entry);
        std::vector<std::string> command = env;
        if (c.kind == platform::LinkKind::Script) {
            // GNOME Files and Caja: the script, the selected names, in their folder.
            command.insert(command.end(), {entry.string(), name});
        } else if (c.kind == platform::LinkKind::NemoAction) {
            // Nemo: %F becomes each path in double quotes, then the line is split.
            std::string line = execOf(text);
            // "exec" lets the program replace the shell, so its status is the one returned.
            line.replace(line.find("%F"), 2, "\"" + (music / name).string() + "\"");
            command.insert(command.end(), {"/bin/sh", "-c", "exec " + line});
        } else {
            // Dolphin's action follows the Desktop Entry rules of Exec, as gio does.
            fs::path launched = entry;
            if (c.kind == platform::LinkKind::ServiceMenu) {
                launched = root / "dolphin-action.desktop";
                std::ofstream(launched)
                    << "[Desktop Entry]\nType=Application\nName=x\nExec=" << execOf(text) << "\n";
            }
            command.insert(command.end(),
                           {"gio", "launch", launched.string(), (music / name).string()});
        }
        // Run changes into the music folder first, so the script case's bare file name resolves
        // there.
        EXPECT_EQ(Run(command, music), 0);
        // Four characters strip ".wav"; for example, "曲 thunar take 1.wav" becomes "曲 thunar take
        // 1.mp3".
        const fs::path made = music / (name.substr(0, name.size() - 4) + ".mp3");
        // The conversion may finish after the command returns; the loop polls up to 600 × 20 ms =
        // 12 s.
        for (int i = 0; i < 600 && !fs::exists(made); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(fs::exists(made));
    }
}

TEST_F(ShellActionsTest, ShortcutNameFromTheSettingsAndOtherTagsDoNothing) {
    // A hand-set SHORTCUT names both the temporary and the final file.
    app::ShortcutFileName = "音楽 変換.desktop";
    fs::create_directories(home / "Desktop");
    fm->btn_sendtoClick(fm->btn_sendto);
    const std::string entry = ReadAll(home / "Desktop" / "音楽 変換.desktop");
    // Name= is the file name without ".desktop".
    EXPECT_NE(entry.find("\nName=音楽 変換\n"), std::string::npos) << entry;

    const int oldTag = fm->btn_ver->Tag();
    fm->btn_sendtoClick(fm->btn_ver);  // Tag 0
    EXPECT_EQ(oldTag, 0);
    // Desktop still holds only the first shortcut, so pressing btn_ver wrote nothing there.
    EXPECT_EQ(std::distance(fs::directory_iterator(home / "Desktop"), fs::directory_iterator()), 1);
}

TEST_F(ShellActionsTest, ALinkThatCannotBeWrittenIsReportedAndNothingIsCopied) {
    // The temporary link cannot be written: its name leads into a missing folder.
    app::ShortcutFileName = "no such folder/Tovanek.desktop";
    fs::create_directories(home / "Desktop");
    fm->btn_sendtoClick(fm->btn_sendto);
    ASSERT_EQ(renderer.Calls().size(), 1u);
    EXPECT_EQ(renderer.Calls()[0].kind, framework::DialogCall::Kind::ShowMessage);
    EXPECT_EQ(renderer.Calls()[0].text, "ショートカットの作成に失敗しました。");
    EXPECT_EQ(renderer.Calls()[0].caption, "Tovanek");
    // Desktop stays empty: after the write failure, nothing was copied there.
    EXPECT_TRUE(fs::is_empty(home / "Desktop"));
}

TEST_F(ShellActionsTest, ACopyThatFailsIsReportedAndTheTemporaryLinkIsGone) {
    // A folder of the shortcut's name already stands where the shortcut would go.
    fs::create_directories(home / "Desktop" / "Tovanek.desktop");
    fm->btn_sendtoClick(fm->btn_sendto);
    ASSERT_EQ(renderer.Calls().size(), 1u);
    EXPECT_EQ(renderer.Calls()[0].text, "ショートカットの作成に失敗しました。");
    // The press leaves the directory in place rather than replacing it.
    EXPECT_TRUE(fs::is_directory(home / "Desktop" / "Tovanek.desktop"));
    EXPECT_FALSE(fs::exists(Temporary()));
}

TEST_F(ShellActionsTest, HelpOpensThePageBesideTheProgramWhateverTheCurrentFolder) {
    // A stand-in opener first on PATH records what it is asked to open.
    const fs::path record = root / "opened.txt";
    fs::create_directories(root / "bin");
    // The script writes to .tmp and then renames it, so the polled record only appears once it is
    // complete.
    std::ofstream(root / "bin" / "xdg-open")
        << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record.string() << ".tmp'\nmv '"
        << record.string() << ".tmp' '" << record.string() << "'\n";
    // owner_all includes execute, so the script can be run from PATH.
    fs::permissions(root / "bin" / "xdg-open", fs::perms::owner_all);
    setenv("PATH", ((root / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
    const fs::path before = fs::current_path();
    fs::create_directories(root / "elsewhere");
    // Working from an unrelated folder shows that the page path does not depend on the current
    // folder. The folder is restored straight after the press.
    fs::current_path(root / "elsewhere");
    fm->BitBtn4Click(fm->BitBtn4);
    fs::current_path(before);
    // The opener runs apart from the press; the loop waits up to 300 × 10 ms = 3 s for its record.
    for (int i = 0; i < 300 && !fs::exists(record); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The opener receives one absolute path, hence one line.
    EXPECT_EQ(ReadAll(record), platform::ExecutableFolder() + "/help.html\n");
    EXPECT_TRUE(fs::exists(platform::ExecutableFolder() + "/help.html"));
}

TEST_F(ShellActionsTest, HelpThatCannotBeOpenedSaysWhereThePageIs) {
    // No desktop session and no browser: the real xdg-open finds nothing to open the page
    // with, and says so by its exit status only.
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                          "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"}) {
        unsetenv(v);
    }
    // A browser that does not exist leaves xdg-open with nothing to fall back on.
    setenv("BROWSER", "no-such-browser-for-tovanek", 1);
    // Private, empty XDG folders keep any user or system handler for HTML out of reach.
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_DATA_DIRS", (root / "system").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root / "etc").c_str(), 1);
    // root/bin exists but is empty, so in the first case there is no xdg-open on PATH at all.
    fs::create_directories(root / "bin");
    const fs::path failing = root / "failing-bin";
    fs::create_directories(failing);
    std::ofstream(failing / "xdg-open") << "#!/bin/sh\nexit 3\n";  // as xdg-open without one
    fs::permissions(failing / "xdg-open", fs::perms::owner_all);
    const std::string help = platform::ExecutableFolder() + "/help.html";
    const struct {
        const char* name;
        std::string path;  // PATH
    } cases[] = {
        {"no xdg-open", (root / "bin").string()},
        {"an opener that finds no application", failing.string() + ":/usr/bin:/bin"},
        {"xdg-open without a browser", "/usr/bin:/bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The real xdg-open case runs only where the tool is installed.
        if (c.path == "/usr/bin:/bin" && !fs::exists("/usr/bin/xdg-open")) continue;
        setenv("PATH", c.path.c_str(), 1);
        renderer.ClearCalls();
        fm->BitBtn4Click(fm->BitBtn4);
        // The opener's failure arrives as a message once it has ended.
        for (int i = 0; i < 200 && renderer.Calls().empty(); ++i) {
            application.WaitForWork(std::chrono::milliseconds(50));
            application.ProcessMessages();
        }
        ASSERT_EQ(renderer.Calls().size(), 1u);
        EXPECT_EQ(renderer.Calls()[0].kind, framework::DialogCall::Kind::ShowMessage);
        // The message ends with a blank line and the help page's absolute path.
        EXPECT_EQ(renderer.Calls()[0].text,
                  "ヘルプを開けませんでした。ブラウザで次のファイルを開いてください。\n\n" + help);
    }
}

TEST_F(ShellActionsTest, InstalledAboutBoxTakesMissingKeysFromTheShippedSettings) {
    // The per-user settings file of an installed program: TITLE and VERSION that it lacks
    // come from main.ini beside the executable; what it has wins.
    const fs::path config = home / ".config" / "tovanek";
    fs::create_directories(config);
    // A settings file under ~/.config/tovanek is the one for which missing keys are taken from the
    // shipped file.
    app::SetSettingsPathForTesting((config / "main.ini").string());
    std::ofstream(config / "main.ini") << "[MAIN]\nVERSION=9.9\n";
    const std::string shipped = platform::ExecutableFolder() + "/main.ini";
    // The shipped file must have a TITLE; otherwise the check on the title could not tell the two
    // sources apart.
    const std::string title = platform::GetPrivateProfileString("MAIN", "TITLE", "", shipped);
    ASSERT_FALSE(title.empty());
    auto* dlg = application.CreateForm<app::TFmDlg>();
    // FormShow fills the captions: TITLE comes from the shipped file, and VERSION 9.9 from the
    // user's file, which wins.
    dlg->FormShow(dlg);
    EXPECT_EQ(dlg->ProductName->Caption(), title);
    EXPECT_EQ(dlg->Version->Caption(), "Version 9.9");

    // Any other settings file is taken as it is: a missing key is empty.
    app::SetSettingsPathForTesting((root / "main.ini").string());
    dlg->FormShow(dlg);
    EXPECT_EQ(dlg->ProductName->Caption(), "");
    // "Version " keeps its trailing space, so the prefix is fixed and only the value is missing.
    EXPECT_EQ(dlg->Version->Caption(), "Version ");
}

}  // namespace
