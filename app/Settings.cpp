// TFmMain: the settings file (main.ini, section MAIN).
#include <algorithm>

#include "app/SettingsFile.h"
#include "app/UMain.h"
#include "framework/Application.h"
#include "framework/EInOutError.h"
#include "framework/EIniFileException.h"
#include "framework/IniFile.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "platform/Shell.h"

namespace app {

namespace {

// The nearest folder at or above `folder` that can be entered; the home folder when none
// can (a relative text), or the current folder when there is no home.
std::string NearestExistingFolder(const std::string& folder) {
    if (!folder.empty() && platform::MakeAbsolute(folder) == folder) {
        for (std::string at = folder;;) {
            if (platform::CanEnterFolder(at)) return at;
            const std::string up = platform::FolderOfFile(at);
            if (up.empty() || up == at) break;
            at = up;
        }
    }
    if (auto home = platform::SpecialFolderPath(platform::SpecialFolder::Home)) return *home;
    return platform::CurrentFolder();
}

}  // namespace

void TFmMain::LoadSettings() {
    {
        framework::TIniFile ini(SettingsPath());
        framework::TSize screen = framework::Application().ScreenSize();
        SetLeft(ini.ReadInteger(kSection, "FORM_LEFT", screen.Width / 2 - Width() / 2));
        SetTop(ini.ReadInteger(kSection, "FORM_TOP", screen.Height / 2 - Height() / 2));
        SleepSetting = ini.ReadInteger(kSection, "SLEEP", 300);
        WaitSetting = ini.ReadInteger(kSection, "WAIT", 300);
        // Read, never written: the settings window has no control for it, and saving
        // leaves its line as it stands.
        JobsSetting = std::max(0, ini.ReadInteger(kSection, "JOBS", 0));
        ShortcutFileName = ini.ReadString(kSection, "SHORTCUT", kDefaultShortcutName);
        edt_dir->SetText(ini.ReadString(kSection, "SAVEDIR", ""));
        if (ini.ReadInteger(kSection, "ONAJI", 0) == 1) {
            rdo_onaji->SetChecked(true);
        } else {
            rdo_sitei->SetChecked(true);
        }
        chk_moto_del->SetChecked(ini.ReadInteger(kSection, "MOTODEL", 0) == 1);
        BitRateSetting = ini.ReadInteger(kSection, "BITRATE", 128);
        const std::string rate = std::to_string(BitRateSetting);
        const auto& rates = cmb_bitrate->Items();
        for (std::size_t i = 0; i < rates.size(); ++i) {
            if (rates[i] == rate) {
                cmb_bitrate->SetItemIndex(static_cast<int>(i));
                break;
            }
        }
        EncodeTypeSetting = ini.ReadInteger(kSection, "ENCODETYPE", 2);
        cmb_enctype->SetItemIndex(EncodeTypeSetting);
    }
    try {
        dir_lst->SetDirectory(edt_dir->Text());
    } catch (const framework::EInOutError& error) {
        // A saved folder that is gone (an unplugged drive, a removed folder, a name
        // longer than the file can give back) is said, and the start goes on: the list
        // stands at the nearest folder above it that exists, else the home folder. The
        // text keeps the saved folder, so the setting stays what the user chose until
        // they choose again.
        framework::Application().ShowException(error);
        const std::string saved = edt_dir->Text();
        dir_lst->SetDirectory(NearestExistingFolder(saved));
        edt_dir->SetText(saved);
    }
    drive_cmb->SetDrive(dir_lst->Drive());
}

void TFmMain::SaveSettings() {
    framework::TIniFile ini(SettingsPathForWriting());
    ini.WriteInteger(kSection, "FORM_LEFT", Left());
    ini.WriteInteger(kSection, "FORM_TOP", Top());
    ini.WriteString(kSection, "SAVEDIR", edt_dir->Text());
    ini.WriteInteger(kSection, "ONAJI", rdo_onaji->Checked() ? 1 : 0);
    ini.WriteInteger(kSection, "MOTODEL", chk_moto_del->Checked() ? 1 : 0);
    int rate = cmb_bitrate->ItemIndex();
    ini.WriteString(kSection, "BITRATE",
                    rate >= 0 ? cmb_bitrate->Items()[static_cast<std::size_t>(rate)] : "");
    ini.WriteInteger(kSection, "ENCODETYPE", cmb_enctype->ItemIndex());
}

void TFmMain::SavePosition() {
    framework::TIniFile ini(SettingsPathForWriting());
    ini.WriteInteger(kSection, "FORM_LEFT", Left());
    ini.WriteInteger(kSection, "FORM_TOP", Top());
}

// Runs a save on one of the ways out of the settings view. A file that cannot be
// written is said once, in the standard error box, and the way out still ends the
// program: a window that no button can close would leave the user only a kill.
void TFmMain::SaveOnTheWayOut(const std::function<void()>& save) {
    try {
        save();
    } catch (const framework::EIniFileException& error) {
        framework::Application().ShowException(error);
    }
}

void TFmMain::FormClose(framework::TObject*, framework::TCloseAction&) {
    SaveOnTheWayOut([this] { SavePosition(); });
    // A running batch stops at once; the lists go once it has ended.
    if (BatchRunning()) AbortConversion();
    ReleaseFileLists();
}

void TFmMain::BitBtn1Click(framework::TObject*) {
    SaveOnTheWayOut([this] { SaveSettings(); });
    framework::Application().Terminate();
}

void TFmMain::BitBtn2Click(framework::TObject*) {
    SaveOnTheWayOut([this] { SavePosition(); });
    ReleaseFileLists();
    framework::Application().Terminate();
}

}  // namespace app
