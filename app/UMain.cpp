/*
 * Holds the unit's process-wide state and builds the main window. FormShow loads the settings,
 * expands each argument and sorts it into WavFileList or Mp3FileList, and picks a view; once the
 * window is visible, CMShowingChanged calls RunBatches. RunBatches counts its nesting in
 * batchDepth_, so a ReleaseFileLists call made during a batch is deferred to the batch's end.
 */
#include "app/UMain.h"

#include "app/LongPath.h"
#include "app/MainLayout.h"
#include "framework/Application.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "platform/Volumes.h"

namespace app {

// Made at static initialization, so they exist before FormShow runs; ReleaseFileLists leaves them
// null, which is why FormShow and RunBatches test them before use.
std::unique_ptr<TStringList> WavFileList = std::make_unique<TStringList>();
std::unique_ptr<TStringList> Mp3FileList = std::make_unique<TStringList>();
std::string ShortcutFileName;
std::int32_t FormShownFlag = 0;
std::int32_t SleepSetting = 0;
std::int32_t WaitSetting = 0;
std::int32_t JobsSetting = 0;
std::int32_t BitRateSetting = 0;
std::int32_t EncodeTypeSetting = 0;
BatchTally Tally;

void ResetUnitState() {
    // Makes fresh lists rather than clearing them, because a released list is null.
    WavFileList = std::make_unique<TStringList>();
    Mp3FileList = std::make_unique<TStringList>();
    ShortcutFileName.clear();
    FormShownFlag = 0;
    SleepSetting = WaitSetting = JobsSetting = BitRateSetting = EncodeTypeSetting = 0;
    Tally = {};
}

TFmMain::TFmMain(Options options) : TForm("FmMain") {
    // The layout must be built before BindControls looks controls up by name, and BindEvents must
    // follow BindControls because it assigns handlers through the pointers found there.
    framework::BuildLayout(*this, FmMainLayout());
    BindControls();
    BindEvents();
    // An empty save folder means "beside the source"; the empty edit says so.
    edt_dir->SetTextHint(kHintEmptySaveFolder);
    // CheckDriveReady queries through this member, so a test can assign another function and drive
    // the media check without a real volume.
    VolumeSizeQuery = [](const std::string& root) { return platform::VolumeTotalSize(root); };
    GogoTea = std::make_unique<encoder::TGogoTea>(this, options.designTimeEncoder);
    ApplyGogoTeaDesign(*GogoTea, FmMainGogoTeaDesign());
    GogoTea->OnProgress = [this](encoder::TGogoTea* sender, std::int32_t now, std::int32_t all) {
        GogoTeaProgress(sender, now, all);
    };
}

TFmMain::~TFmMain() {
    platform::DeallocateHWnd(helpNotice_);
}

void TFmMain::BindControls() {
    lbl_filename2 = Find<framework::TLabel>("lbl_filename2");
    prog_main = Find<framework::TProgressBar>("prog_main");
    lbl_track = Find<framework::TLabel>("lbl_track");
    page_ctl = Find<framework::TPageControl>("page_ctl");
    BitBtn1 = Find<framework::TBitBtn>("BitBtn1");
    BitBtn2 = Find<framework::TBitBtn>("BitBtn2");
    TabSheet1 = Find<framework::TTabSheet>("TabSheet1");
    GroupBox1 = Find<framework::TGroupBox>("GroupBox1");
    rdo_onaji = Find<framework::TRadioButton>("rdo_onaji");
    rdo_sitei = Find<framework::TRadioButton>("rdo_sitei");
    drive_cmb = Find<framework::TDriveComboBox>("drive_cmb");
    dir_lst = Find<framework::TDirectoryListBox>("dir_lst");
    edt_dir = Find<framework::TEdit>("edt_dir");
    TabSheet2 = Find<framework::TTabSheet>("TabSheet2");
    BitBtn4 = Find<framework::TBitBtn>("BitBtn4");
    btn_ver = Find<framework::TBitBtn>("btn_ver");
    GroupBox3 = Find<framework::TGroupBox>("GroupBox3");
    chk_moto_del = Find<framework::TCheckBox>("chk_moto_del");
    btn_sendto = Find<framework::TBitBtn>("btn_sendto");
    BitBtn3 = Find<framework::TBitBtn>("BitBtn3");
    GroupBox2 = Find<framework::TGroupBox>("GroupBox2");
    Label1 = Find<framework::TLabel>("Label1");
    cmb_bitrate = Find<framework::TComboBox>("cmb_bitrate");
    Label3 = Find<framework::TLabel>("Label3");
    Label2 = Find<framework::TLabel>("Label2");
    cmb_enctype = Find<framework::TComboBox>("cmb_enctype");
}

void TFmMain::BindEvents() {
    using framework::TObject;
    OnShow = [this](TObject* s) { FormShow(s); };
    OnClose = [this](TObject* s, framework::TCloseAction& a) { FormClose(s, a); };
    BitBtn1->OnClick = [this](TObject* s) { BitBtn1Click(s); };
    BitBtn2->OnClick = [this](TObject* s) { BitBtn2Click(s); };
    rdo_onaji->OnClick = [this](TObject* s) { rdo_onajiClick(s); };
    // Both radio buttons share one handler, which reads the two Checked states and ignores Sender.
    rdo_sitei->OnClick = [this](TObject* s) { rdo_onajiClick(s); };
    // The combo and the list share dir_lstChange, which tells them apart by comparing Sender with
    // drive_cmb.
    drive_cmb->OnChange = [this](TObject* s) { dir_lstChange(s); };
    drive_cmb->OnExit = [this](TObject* s) { drive_cmbExit(s); };
    dir_lst->OnChange = [this](TObject* s) { dir_lstChange(s); };
    BitBtn4->OnClick = [this](TObject* s) { BitBtn4Click(s); };
    btn_ver->OnClick = [this](TObject* s) { btn_verClick(s); };
    btn_sendto->OnClick = [this](TObject* s) { btn_sendtoClick(s); };
    // Both buttons share btn_sendtoClick, which chooses the desktop (Tag 1) or the Send To places
    // (Tag 2) by the control's Tag.
    BitBtn3->OnClick = [this](TObject* s) { btn_sendtoClick(s); };
}

void TFmMain::FormShow(framework::TObject*) {
    framework::TApplication& app = framework::Application();
    TStringList arguments;
    LoadSettings();
    // Run after LoadSettings so the folder controls' enabled state matches the ONAJI choice just
    // read.
    rdo_onajiClick(this);
    if (!WavFileList) WavFileList = std::make_unique<TStringList>();
    if (!Mp3FileList) Mp3FileList = std::make_unique<TStringList>();
    WavFileList->clear();
    Mp3FileList->clear();
    // Each folder of the arguments is read once, however many files come from it.
    platform::StoredNames storedNames;
    const NameLookup lookup = [&storedNames](const std::string& path) {
        return storedNames.Find(path);
    };
    for (int i = 1; i <= app.ParamCount(); ++i) {
        // A relative argument is taken against the current folder first.
        arguments.push_back(ExpandLongPath(platform::MakeAbsolute(app.ParamStr(i)),
                                           platform::HostSyntax(), lookup));
    }
    for (const std::string& entry : arguments) {
        // The case is lowered only to find the extension: C:/Music/SONG.MP3 gives .mp3 and goes
        // into Mp3FileList with its case kept; other extensions are dropped.
        std::string ext = platform::ExtensionPart(platform::LowerAnsi(entry));
        if (ext == ".mp3") {
            Mp3FileList->push_back(entry);
        } else if (ext == ".wav") {
            WavFileList->push_back(entry);
        }
    }
    // The view follows the argument count, not the lists: arguments with neither extension still
    // give the batch view, and RunBatches then converts nothing and ends the program.
    if (app.ParamCount() > 0) {
        page_ctl->SetVisible(false);
        BitBtn1->SetVisible(false);
        BitBtn2->SetVisible(false);
        lbl_filename2->SetVisible(true);
        prog_main->SetVisible(true);
        lbl_track->SetVisible(true);
        SetHeight(92);
        SetWidth(271);
        app.ProcessMessages();
    } else {
        page_ctl->SetVisible(true);
        BitBtn1->SetVisible(true);
        BitBtn2->SetVisible(true);
        lbl_filename2->SetVisible(false);
        prog_main->SetVisible(false);
        lbl_track->SetVisible(false);
        SetHeight(339);
        SetWidth(337);
    }
}

void TFmMain::CMShowingChanged(framework::TMessage& Message) {
    TForm::CMShowingChanged(Message);
    if (!Visible()) return;
    Repaint();
    // Set before RunBatches; dir_lstChange moves focus to the folder list only once this is 1.
    FormShownFlag = 1;
    if (framework::Application().ParamCount() > 0) RunBatches();
}

void TFmMain::RunBatches() {
    // While a batch walks the lists, a close only marks them for release; the release
    // happens here, once no batch reads them any more (also when a batch raises).
    struct BatchScope {
        TFmMain& form;
        explicit BatchScope(TFmMain& f) : form(f) {
            // Only the outermost entry clears the stop flags, so a stop from an earlier run does
            // not carry into this one, while a nested run keeps a stop already asked.
            if (form.batchDepth_++ == 0) form.stopRequested_ = form.abortRequested_ = false;
        }
        // Runs on a normal return and when a batch raises, so the stop handler is removed and any
        // deferred release done either way.
        ~BatchScope() {
            framework::SetStopHandler(nullptr);
            if (--form.batchDepth_ == 0 && form.releasePending_) form.ReleaseFileLists();
        }
    } scope(*this);
    framework::SetStopHandler([this](framework::StopLevel level) { OnStopRequest(level); });
    if (framework::RequestedStop() != framework::StopLevel::None) {
        OnStopRequest(framework::RequestedStop());
    }
    // Counted once before both batches: with 3 WAV and 2 MP3 files, files is 5, and Skipped is 5
    // minus converted minus failed.
    Tally.files = static_cast<int>((WavFileList ? WavFileList->size() : 0) +
                                   (Mp3FileList ? Mp3FileList->size() : 0));
    // Each batch starts only with no stop asked and a non-empty list; the MP3 batch follows the
    // WAV one.
    if (!StopRequested() && WavFileList && !WavFileList->empty()) EncodeWavList();
    if (!StopRequested() && Mp3FileList && !Mp3FileList->empty()) DecodeMp3List();
    framework::Application().Terminate();
}

void TFmMain::ReleaseFileLists() {
    // While a batch walks the lists they are only marked; ~BatchScope releases them when the depth
    // returns to 0.
    if (batchDepth_ > 0) {
        releasePending_ = true;
        return;
    }
    releasePending_ = false;
    WavFileList.reset();
    Mp3FileList.reset();
}

}  // namespace app
