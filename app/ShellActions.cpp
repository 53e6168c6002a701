// TFmMain: the shortcut installer, help and the about box.
//
// Shortcuts are shell links (.lnk) on Windows and Desktop Entry files on Linux, named
// ShortcutFileName. The link is written in the executable's folder first, then copied
// into the target folder (replacing a file of that name) and the temporary file deleted.
// When the executable's folder cannot be written (an installed program), the temporary
// link goes to the per-user configuration folder instead, so that the buttons work in an
// install too. A link that cannot be written, or a copy that fails, is reported: no
// shortcut was made.
//
// The Send To button serves every common file manager: on Linux Thunar's Send To menu,
// a GNOME Files script, a Nemo action, a Caja script and a Dolphin service menu; on
// Windows the Send To folder. A click that fails anywhere says so once. Nothing goes into
// the user's applications folder: an entry there that names the audio types becomes the
// default application for them, and a double click on a song would convert it (and
// delete it, with deletion chosen). The one that earlier versions put there is removed.
#include <cstdint>
#include <string>

#include "app/UDialog.h"
#include "app/UMain.h"
#include "framework/Application.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Messages.h"
#include "platform/Paths.h"
#include "platform/Shell.h"

namespace app {
namespace {

const std::string kMsgShortcutFailed = "ショートカットの作成に失敗しました。";

// The help page could not be shown: the user can still open it by hand.
std::string HelpNotOpenedText(const std::string& path) {
    return "ヘルプを開けませんでした。ブラウザで次のファイルを開いてください。\n\n" + path;
}
constexpr std::uint32_t kHelpNotOpened = platform::WM_USER + 1;

#if defined(_WIN32)
// The compiled help, opened by the shell's handler for .chm files.
constexpr const char* kHelpFile = "help.chm";
#else
constexpr const char* kHelpFile = "help.html";
#endif

// The entry's label: the shortcut's file name without ".desktop" (as a Windows
// shortcut shows its file name without ".lnk").
std::string EntryName(const std::string& fileName) {
    const std::string ext = ".desktop";
    if (fileName.size() > ext.size() &&
        platform::LowerAnsi(fileName.substr(fileName.size() - ext.size())) == ext) {
        return fileName.substr(0, fileName.size() - ext.size());
    }
    return fileName;
}

// The shortcut's name must be a plain file name: a name with a folder in it, or "." or
// "..", would write (and delete) files outside the folders meant.
bool PlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find('/') != std::string::npos) return false;
    return platform::FileNamePart(name) == name;
}

std::string TemporaryFolder() {
    const std::string exeFolder = platform::ExecutableFolder();
    if (platform::FolderWritable(exeFolder)) return exeFolder;
    if (auto config = platform::SpecialFolderPath(platform::SpecialFolder::UserConfig)) {
        if (platform::CreateFolderTree(*config)) return *config;
    }
    return exeFolder;  // the save fails there and says so
}

}  // namespace

void TFmMain::btn_sendtoClick(framework::TObject* Sender) {
    auto* control = dynamic_cast<framework::TControl*>(Sender);
    if (!control) return;
    if (control->Tag() == 1) {
        auto desktop = platform::SpecialFolderPath(platform::SpecialFolder::Desktop);
        if (!desktop) return;
        // A desktop that was never used may have no folder yet: it is made, as the
        // desktop itself makes the one that user-dirs.dirs names. One that cannot be made
        // fails the copy below, which says so.
        platform::CreateFolderTree(*desktop);
        CreateShortcut(*desktop);
        // A launcher on the desktop must be executable (and, for GNOME, trusted) to be
        // started by a double click or a drop.
        const std::string placed = platform::JoinPath(*desktop, ShortcutFileName);
        if (PlainFileName(ShortcutFileName) && platform::FileOrFolderExists(placed)) {
            platform::MarkLauncherTrusted(placed);
        }
    } else if (control->Tag() == 2) {
        if (!PlainFileName(ShortcutFileName)) {
            framework::ShowMessage(kMsgShortcutFailed);
            return;
        }
        using platform::LinkKind;
        using platform::SpecialFolder;
        const std::string name = EntryName(ShortcutFileName);
        const struct {
            SpecialFolder folder;
            std::string fileName;
            LinkKind kind;
        } places[] = {
            {SpecialFolder::SendTo, ShortcutFileName, LinkKind::Launcher},
            {SpecialFolder::NautilusScripts, name, LinkKind::Script},
            {SpecialFolder::NemoActions, name + ".nemo_action", LinkKind::NemoAction},
            {SpecialFolder::CajaScripts, name, LinkKind::Script},
            {SpecialFolder::ServiceMenus, name + ".desktop", LinkKind::ServiceMenu},
        };
        // None of these folders exists until something is put there, so they are made.
        bool allPlaced = true;
        for (const auto& place : places) {
            if (!platform::HostHasFolder(place.folder)) continue;
            auto path = platform::SpecialFolderPath(place.folder);
            allPlaced = path && platform::CreateFolderTree(*path) &&
                        PlaceShortcut(*path, place.fileName, place.kind) && allPlaced;
        }
        if (platform::HostHasFolder(SpecialFolder::Applications)) {
            if (auto apps = platform::SpecialFolderPath(SpecialFolder::Applications)) {
                platform::RemoveEarlierOpenWithEntry(*apps, ShortcutFileName,
                                                     platform::ExecutablePath());
            }
        }
        if (!allPlaced) framework::ShowMessage(kMsgShortcutFailed);
    }
}

void TFmMain::CreateShortcut(const std::string& folder) {
    if (!PlaceShortcut(folder, ShortcutFileName, platform::LinkKind::Launcher)) {
        framework::ShowMessage(kMsgShortcutFailed);
    }
}

bool TFmMain::PlaceShortcut(const std::string& folder, const std::string& fileName,
                            platform::LinkKind kind) {
    if (!PlainFileName(ShortcutFileName) || !PlainFileName(fileName)) return false;
    const std::string exeFolder = platform::ExecutableFolder();
    const std::string temporary = platform::JoinPath(TemporaryFolder(), fileName);

    platform::ShellLink link;
    link.targetPath = platform::ExecutablePath();
    link.description = "0";
    // With a trailing separator, which only a root already has.
    link.workingDirectory = platform::FileNamePart(exeFolder).empty()
                                ? exeFolder
                                : exeFolder + platform::HostSyntax().separator;
    link.arguments = "";
#if defined(_WIN32)
    link.iconPath = platform::ExecutablePath();  // its first icon
#else
    link.iconPath = platform::JoinPath(exeFolder, "tovanek-48.png");
#endif
    link.iconIndex = 0;
    link.showCommand = 5;  // SW_SHOW
    link.hotkey = 0;
    link.name = EntryName(ShortcutFileName);
    if (!link.Save(temporary, kind)) {
        platform::DeleteFile(temporary);
        return false;
    }
    const bool copied = platform::CopyFile(temporary, platform::JoinPath(folder, fileName), false);
    platform::DeleteFile(temporary);
    return copied;
}

void TFmMain::BitBtn4Click(framework::TObject*) {
    // Without an opener, or without an application or browser for the page, the user is
    // told where the page is.
    const std::string help = platform::JoinPath(platform::ExecutableFolder(), kHelpFile);
    if (helpNotice_ == 0) {
        helpNotice_ = platform::AllocateHWnd(
            [help](std::uint32_t message, platform::WParam, platform::LParam) -> platform::LResult {
                if (message == kHelpNotOpened) framework::ShowMessage(HelpNotOpenedText(help));
                return 0;
            });
    }
    if (!platform::OpenDocument(help, helpNotice_, kHelpNotOpened)) {
        framework::ShowMessage(HelpNotOpenedText(help));
    }
}

void TFmMain::btn_verClick(framework::TObject*) {
    for (framework::TForm* form : framework::Application().Forms()) {
        if (auto* dialog = dynamic_cast<TFmDlg*>(form)) {
            dialog->ShowModal();
            return;
        }
    }
}

}  // namespace app
