#pragma once
// The shell: special folders, shell links and opening a document.
// Main thread (any thread is safe: nothing here keeps state between calls).

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Messages.h"

namespace platform {

enum class SpecialFolder {
    Desktop,       // CSIDL_DESKTOPDIRECTORY: XDG_DESKTOP_DIR of user-dirs.dirs
    SendTo,        // CSIDL_SENDTO: Thunar's sendto folder (~/.local/share/Thunar/sendto)
    Applications,  // ~/.local/share/applications (the user's application entries); none on Windows
    // The other file managers' ways of sending selected files to a program (none on
    // Windows, where Send To is the one way):
    NautilusScripts,  // GNOME Files: ~/.local/share/nautilus/scripts
    NemoActions,      // Nemo: ~/.local/share/nemo/actions
    CajaScripts,      // Caja: ~/.config/caja/scripts
    ServiceMenus,     // Dolphin: ~/.local/share/kio/servicemenus
    UserConfig,       // ${XDG_CONFIG_HOME:-~/.config}/tovanek; on Windows %APPDATA%\Tovanek
    Home,             // $HOME (else the password database's); on Windows the user's profile
};

// The file-system path of a special folder, without a trailing separator; nullopt when
// the host cannot name it. The folder is not created.
std::optional<std::string> SpecialFolderPath(SpecialFolder folder);

// Whether the host has such a folder at all (every one on Linux; on Windows not the
// "Open With" list nor the other file managers' folders). A folder the host has but
// cannot name now is SpecialFolderPath's nullopt.
bool HostHasFolder(SpecialFolder folder);

// The forms a link takes on Linux. Each passes the files dropped on it or selected for
// it to the target as arguments, one argument per file, whatever the names hold.
enum class LinkKind {
    // A Desktop Entry, Type=Application (Exec="<target>" %F quoted per the Desktop Entry
    // rules; Path=workingDirectory; Comment=description; Icon=iconPath; Terminal=false;
    // MimeType=audio/x-wav;audio/wav;audio/mpeg;): a desktop launcher, Thunar's Send To.
    // Never put in an applications folder: there its MimeType would make the program the
    // default application for audio files.
    Launcher,
    // A shell script that runs the target with its own arguments (GNOME Files and Caja
    // run their scripts with the selected files as arguments); mode 0755.
    Script,
    // A Nemo action (Selection=notnone, so that it is offered for selected files only and
    // never on a folder's background; Extensions=wav;mp3;, each path double-quoted).
    NemoAction,
    // A Dolphin service menu (Type=Service, MimeType=audio/x-wav;audio/wav;audio/mpeg;,
    // one action with the launcher's Exec); mode 0755, as Dolphin requires.
    ServiceMenu,
};

// The values of a shell link (IShellLink), written in one of the forms above. On Windows
// every kind is a .lnk written through IShellLinkA and IPersistFile.
struct ShellLink {
    std::string targetPath;
    std::string description;
    std::string workingDirectory;
    std::string arguments;
    std::string iconPath;
    int iconIndex = 0;
    int showCommand = 5;  // SW_SHOW
    int hotkey = 0;
    std::string name;  // the entry's Name=; the target's file name when empty

    // The link file's content in the given form.
    // (Empty on Windows, where a link is the binary .lnk that Save writes.)
    std::string Text(LinkKind kind = LinkKind::Launcher) const;
    // Writes the link file at `path` (mode 0755 for a script or a service menu, 0644
    // otherwise). False when it cannot be written.
    bool Save(const std::string& path, LinkKind kind = LinkKind::Launcher) const;
};

// Brings the "Open With" cache (mimeinfo.cache) of an applications folder up to date by
// running update-desktop-database on it, no shell, and waits for it. False when the tool
// is missing or fails; the desktop then updates the cache itself later.
bool UpdateDesktopDatabase(const std::string& folder);

// Removes the "Open With" entry that earlier versions of the Send To button put in the
// user's applications folder: the Desktop Entry `fileName` in `folder` that is hidden
// from menus (NoDisplay=true), claims MIME types and starts `target`. An entry in the
// user's folder that claims the audio types becomes their default application, so a
// double click on a song converted it (and deleted it with deletion chosen). Any other
// file of that name stays. True when the entry was removed; the folder's cache is then
// brought up to date. Does nothing on Windows.
bool RemoveEarlierOpenWithEntry(const std::string& folder, const std::string& fileName,
                                const std::string& target);

// The Exec= value for the target, quoted per the Desktop Entry rules, with " %F".
std::string DesktopExecLine(const std::string& target);

// Opens a document with the desktop's default handler (xdg-open), the path passed as
// one argument, no shell. Does not wait. False when the handler could not be started.
// When it started but then ends in failure (xdg-open found no application or browser for
// the document), `message` is posted to window `notify` (unless that is 0). On Windows
// the shell's answer comes at once: false when it cannot open the document.
bool OpenDocument(const std::string& path, HWnd notify = 0, std::uint32_t message = 0);

// Makes a written launcher startable from the desktop: the owner, group and others get
// execute permission, and where GNOME's `gio` is present the file is marked trusted
// (metadata::trusted), so the file manager runs it instead of asking. The marking is
// best effort; false only when the permission could not be set.
bool MarkLauncherTrusted(const std::string& path);

// Creates a folder and every missing parent (mkdir -p), mode 0755. True when the folder
// exists afterwards.
bool CreateFolderTree(const std::string& path);

}  // namespace platform
