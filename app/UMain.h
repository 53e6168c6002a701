#pragma once
// The main window TFmMain (unit UMain) and the unit's process-wide state.
//
// One window serves two views: the settings view (the two pages, OK and Cancel) without
// command-line arguments, and the batch view (file name, progress bar, counter) with
// them. The window is designed visible, so it is shown while TApplication::CreateForm
// makes it: FormShow loads the settings, sorts the arguments into WavFileList and
// Mp3FileList and picks the view; CMShowingChanged then runs both batches (with
// arguments) and requests the end of the program.
//
// Closing the window while a batch runs saves the position and stops the batch at once:
// the conversion in hand is abandoned, its unfinished output removed, its source kept,
// and the rest skipped (AbortConversion). The file lists are released only once no batch
// walks them (at the end of RunBatches). A stop asked from outside the window
// (framework/StopSignals.h) is heard during the batches: Ctrl+C stops after the current
// file, a second Ctrl+C or a termination signal stops as the close box does.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "encoder/GogoTea.h"
#include "framework/BitBtn.h"
#include "framework/CheckBox.h"
#include "framework/ComboBox.h"
#include "framework/DirectoryListBox.h"
#include "framework/DriveComboBox.h"
#include "framework/Edit.h"
#include "framework/Form.h"
#include "framework/GroupBox.h"
#include "framework/Label.h"
#include "framework/PageControl.h"
#include "framework/ProgressBar.h"
#include "framework/RadioButton.h"
#include "framework/StopSignals.h"
#include "framework/TabSheet.h"
#include "platform/Shell.h"

namespace app {

using TStringList = std::vector<std::string>;

// Process-wide state of the unit, created when the program starts.
extern std::unique_ptr<TStringList> WavFileList;  // the WAV files to encode (full paths)
extern std::unique_ptr<TStringList> Mp3FileList;  // the MP3 files to decode (full paths)
extern std::string ShortcutFileName;              // key SHORTCUT
extern std::int32_t FormShownFlag;                // 1 once the main window is visible
extern std::int32_t SleepSetting;                 // key SLEEP: ms before each encode
extern std::int32_t WaitSetting;                  // key WAIT: ms after each decode
// Key JOBS: how many files a batch converts at once; 0 (no key, or not a positive number)
// means one per processor the process may run on.
extern std::int32_t JobsSetting;
extern std::int32_t BitRateSetting;     // key BITRATE: kbit/s
extern std::int32_t EncodeTypeSetting;  // key ENCODETYPE: TEncodeType ordinal

// What the batches of this run did with their files: converted, skipped (not converted
// by the user's answer, as the source itself, or not reached after a stop) and failed.
struct BatchTally {
    int files = 0;  // in both lists when the batches started
    int converted = 0;
    int failed = 0;
    int Skipped() const { return files - converted - failed; }
};
extern BatchTally Tally;

// Puts the unit's state back to how the program starts (tests).
void ResetUnitState();

// The message of a failed media check.
inline const std::string kMsgNoMedia = "そのドライブにはメディアが挿入されていません";
// What the empty save-folder text says: outputs then go beside their sources.
inline const std::string kHintEmptySaveFolder = "空欄: 元のファイルと同じフォルダに保存";
// The default shortcut name (a shell link on Windows, a Desktop Entry on Linux).
#if defined(_WIN32)
inline constexpr const char* kDefaultShortcutName = "Tovanek.lnk";
#else
inline constexpr const char* kDefaultShortcutName = "Tovanek.desktop";
#endif
// The settings section.
inline constexpr const char* kSection = "MAIN";

class TFmMain : public framework::TForm {
  public:
    struct Options {
        // Construct the encoder component in design mode (binds no library): for tests
        // that do not encode.
        bool designTimeEncoder = false;
    };

    TFmMain() : TFmMain(Options{}) {}
    explicit TFmMain(Options options);
    ~TFmMain() override;

    // Controls (owned by the form).
    framework::TLabel* lbl_filename2 = nullptr;
    framework::TProgressBar* prog_main = nullptr;
    framework::TLabel* lbl_track = nullptr;
    framework::TPageControl* page_ctl = nullptr;
    framework::TBitBtn* BitBtn1 = nullptr;
    framework::TBitBtn* BitBtn2 = nullptr;
    framework::TTabSheet* TabSheet1 = nullptr;
    framework::TGroupBox* GroupBox1 = nullptr;
    framework::TRadioButton* rdo_onaji = nullptr;
    framework::TRadioButton* rdo_sitei = nullptr;
    framework::TDriveComboBox* drive_cmb = nullptr;
    framework::TDirectoryListBox* dir_lst = nullptr;
    framework::TEdit* edt_dir = nullptr;
    framework::TTabSheet* TabSheet2 = nullptr;
    framework::TBitBtn* BitBtn4 = nullptr;
    framework::TBitBtn* btn_ver = nullptr;
    framework::TGroupBox* GroupBox3 = nullptr;
    framework::TCheckBox* chk_moto_del = nullptr;
    framework::TBitBtn* btn_sendto = nullptr;
    framework::TBitBtn* BitBtn3 = nullptr;
    framework::TGroupBox* GroupBox2 = nullptr;
    framework::TLabel* Label1 = nullptr;
    framework::TComboBox* cmb_bitrate = nullptr;
    framework::TLabel* Label3 = nullptr;
    framework::TLabel* Label2 = nullptr;
    framework::TComboBox* cmb_enctype = nullptr;
    // The encoder component (owned by the form).
    std::unique_ptr<encoder::TGogoTea> GogoTea;

    // Start-up and dispatch.
    void FormShow(framework::TObject* Sender);
    void RunBatches();

    // Settings file.
    void LoadSettings();
    void SaveSettings();
    void FormClose(framework::TObject* Sender, framework::TCloseAction& Action);
    void BitBtn1Click(framework::TObject* Sender);
    void BitBtn2Click(framework::TObject* Sender);

    // Folder controls.
    void rdo_onajiClick(framework::TObject* Sender);
    void dir_lstChange(framework::TObject* Sender);
    void drive_cmbExit(framework::TObject* Sender);
    // Raises framework::Exception("Drive not ready") when the volume at `drive` (a volume
    // root) cannot be read; returns its total size in bytes otherwise.
    std::int64_t CheckDriveReady(const std::string& drive);
    // The volume that last passed the media check ("" until one has).
    const std::string& LastGoodDrive() const { return LastGoodDrive_; }

    // The batches (app/Batches.cpp). Virtual so that tests can stand in for them.
    virtual void EncodeWavList();
    virtual void DecodeMp3List();
    void GogoTeaProgress(encoder::TGogoTea* Sender, std::int32_t nowFrames, std::int32_t AllFrames);

    // Shortcuts, help and the about box (app/ShellActions.cpp).
    void btn_sendtoClick(framework::TObject* Sender);
    void CreateShortcut(const std::string& folder);
    // Writes one link of the given form as `fileName` in `folder`, by way of a temporary
    // file; false when it could not be placed. Says nothing: the caller tells the user.
    bool PlaceShortcut(const std::string& folder, const std::string& fileName,
                       platform::LinkKind kind);
    void BitBtn4Click(framework::TObject* Sender);
    void btn_verClick(framework::TObject* Sender);

    // Batch state: a batch runs (inside RunBatches); the user asked it to stop (after the
    // current file, or at once). The batches read StopRequested after each file and
    // AbortRequested while they convert. A signal counts from the moment it is taken,
    // before its message has reached the main thread: a question that a Ctrl+C ended
    // returns before the queue is pumped again, and no file may start after it.
    bool BatchRunning() const { return batchDepth_ > 0; }
    bool StopRequested() const {
        return stopRequested_ || framework::RequestedStop() != framework::StopLevel::None;
    }
    bool AbortRequested() const {
        return abortRequested_ || framework::RequestedStop() == framework::StopLevel::Now;
    }
    // Stops the batch at once: aborts the running encode (its library removes the
    // unfinished output); the decode loop closes its input at its next step, which
    // removes its output the same way. Nothing else of the batch runs afterwards.
    void AbortConversion();

    // Releases WavFileList, then Mp3FileList; deferred until RunBatches ends while a
    // batch runs. Each list is released at most once.
    void ReleaseFileLists();

    // The size query of the media check (platform::VolumeTotalSize unless replaced).
    std::function<std::int64_t(const std::string& root)> VolumeSizeQuery;

  protected:
    void CMShowingChanged(framework::TMessage& Message) override;

  private:
    // The WAV batch one file at a time (JOBS 1, or an encoder library that runs one
    // encode per process), and several at once.
    void EncodeOneAtATime();
    void EncodeSeveralAtOnce(int jobs);
    // The MP3 batch one file at a time (JOBS 1), and several at once.
    void DecodeOneAtATime();
    void DecodeSeveralAtOnce(int jobs);
    // The components of the encodes that run beside GogoTea's, made as a batch needs
    // them and kept for the next.
    std::vector<std::unique_ptr<encoder::TGogoTea>> extraEncoders_;
    // The component whose progress the bar shows (null: any).
    const encoder::TGogoTea* shownEncoder_ = nullptr;

    void SavePosition();
    void SaveOnTheWayOut(const std::function<void()>& save);
    void BindControls();
    void BindEvents();

    // A stop asked from outside the window, while the batches run.
    void OnStopRequest(framework::StopLevel level);

    std::string LastGoodDrive_;
    int batchDepth_ = 0;
    bool stopRequested_ = false;
    bool abortRequested_ = false;
    bool releasePending_ = false;
    bool restoringDrive_ = false;
    // Receives the news that the help page could not be opened after all (made by the
    // first click on help).
    platform::HWnd helpNotice_ = 0;
};

}  // namespace app
