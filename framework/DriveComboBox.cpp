/*
 * Keeps a combo of volume roots in step with a current drive, and passes drive changes on to a
 * linked directory list. The constructor takes the volume of the process's current folder, then
 * Refresh lists the roots and selects the matching item. SetDrive updates the selection, then the
 * list, then fires OnChange.
 */
#include "framework/DriveComboBox.h"

#include "framework/DirectoryListBox.h"
#include "framework/EInOutError.h"
#include "framework/VolumeQueries.h"
#include "platform/Files.h"
#include "platform/Volumes.h"

namespace framework {

namespace {
bool Same(const std::string& a, const std::string& b) {
    // Two empty drives count as the same and an empty one never matches a non-empty one, so
    // SameVolume only ever sees two non-empty roots.
    if (a.empty() || b.empty()) return a.empty() && b.empty();
    return platform::SameVolume(a, b);
}
}  // namespace

TDriveComboBox::TDriveComboBox(TForm& form, std::string name)
    : TComboBox(form, ControlType::DriveComboBox, std::move(name)) {
    SetStyle(csDropDownList);
    drive_ = CurrentVolumeQueries().volumeOf(platform::CurrentFolder());
    Refresh();
}

void TDriveComboBox::Refresh() {
    SetItems(CurrentVolumeQueries().listRoots());
    SelectItemOfDrive();
}

void TDriveComboBox::SelectItemOfDrive() {
    int found = -1;
    if (!drive_.empty()) {
        for (std::size_t i = 0; i < Items().size(); ++i) {
            if (platform::SameVolume(Items()[i], drive_)) {
                found = static_cast<int>(i);
                break;
            }
        }
    }
    TComboBox::SetItemIndex(found);
}

void TDriveComboBox::SetDrive(const std::string& root) {
    if (Same(root, drive_)) return;
    drive_ = root;
    SelectItemOfDrive();
    if (dirList_ && !drive_.empty()) {
        try {
            dirList_->SetDrive(drive_);
        } catch (const EInOutError&) {
            // The list stays where it is; the combo still reports its change, so that
            // the change handler's media check finds the drive it cannot use.
        }
    }
    Fire(OnChange);
}

void TDriveComboBox::SetDirList(TDirectoryListBox* list) {
    if (dirList_ == list) return;
    // Clears the old list's back pointer only while it still points here, so a list since linked
    // to another combo keeps that link.
    if (dirList_ && dirList_->driveCombo_ == this) dirList_->driveCombo_ = nullptr;
    dirList_ = list;
    if (dirList_) dirList_->driveCombo_ = this;
}

void TDriveComboBox::UserSelectItem(int index) {
    if (!CanFocus() || index < 0 || index >= static_cast<int>(Items().size())) return;
    AsUserAction([this, index] {
        // Selection and OnClick come before SetDrive, so OnClick sees the new index while Drive()
        // is still the old drive; picking the drive already shown fires OnClick but no OnChange.
        TComboBox::SetItemIndex(index);
        Fire(OnClick);
        SetDrive(Items()[static_cast<std::size_t>(index)]);
    });
}

}  // namespace framework
