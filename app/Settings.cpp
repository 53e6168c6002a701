// TFmMain: the settings file (main.ini, section MAIN).
#include <algorithm>
#include <optional>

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

// A save folder whose name the settings file cannot hold (on Windows the file is in the
// ANSI code page, which every copy of the program reads; a Korean name on a Japanese
// system, an emoji anywhere) is kept whole in SAVEDIR_UTF8, a key that older copies
// ignore, with its bytes above 0x7F (and "%") written as %XX; SAVEDIR then holds what an
// older copy can use, the folder's short (8.3) name where the volume keeps one, else what
// the code page keeps of the name. SAVEDIR_UTF8 is read only while SAVEDIR still holds
// what was written with it: an older copy that saved another folder since wins.
constexpr const char* kExactSaveFolderKey = "SAVEDIR_UTF8";

std::string PercentEncoded(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 || b < 0x20 || c == '%') {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> PercentDecoded(const std::string& text) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size() || digit(text[i + 1]) < 0 || digit(text[i + 2]) < 0)
            return std::nullopt;
        out += static_cast<char>(digit(text[i + 1]) * 16 + digit(text[i + 2]));
        i += 2;
    }
    return out;
}

// What SAVEDIR holds for a folder whose name the file cannot hold.
std::string SaveFolderForOlderCopies(const std::string& folder) {
    if (auto shortName = platform::ShortPathName(folder);
        shortName && framework::TIniFile::StoredForm(*shortName) == *shortName)
        return *shortName;
    return folder;  // the file keeps what the code page can of it
}

// The save folder of the file: SAVEDIR, or the exact name kept beside it.
std::string SavedFolder(const framework::TIniFile& ini) {
    const std::string saved = ini.ReadString(kSection, "SAVEDIR", "");
    const std::optional<std::string> exact =
        PercentDecoded(ini.ReadString(kSection, kExactSaveFolderKey, ""));
    if (!exact || exact->empty()) return saved;
    const std::string written = framework::TIniFile::StoredForm(SaveFolderForOlderCopies(*exact));
    // A folder that has gone has no short name any more: the exact name is still the one
    // to show, unless SAVEDIR names a folder that exists.
    const bool bothGone =
        !platform::FileOrFolderExists(*exact) && !platform::FileOrFolderExists(saved);
    return saved == written || saved == framework::TIniFile::StoredForm(*exact) || bothGone ? *exact
                                                                                            : saved;
}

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
        edt_dir->SetText(SavedFolder(ini));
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
    const std::string folder = edt_dir->Text();
    if (framework::TIniFile::StoredForm(folder) == folder) {
        ini.WriteString(kSection, "SAVEDIR", folder);
        if (!ini.ReadString(kSection, kExactSaveFolderKey, "").empty())
            ini.DeleteKey(kSection, kExactSaveFolderKey);
    } else {
        ini.WriteString(kSection, "SAVEDIR", SaveFolderForOlderCopies(folder));
        ini.WriteString(kSection, kExactSaveFolderKey, PercentEncoded(folder));
    }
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
