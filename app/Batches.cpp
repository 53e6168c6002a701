// TFmMain: the two batches, WAV to MP3 (EncodeWavList, with the progress handler
// GogoTeaProgress) and MP3 to WAV (DecodeMp3List).
//
// Both walk their list on the main thread, one file after another: counter and file name
// on the batch view, the destination beside the source or in the chosen folder, a
// question before an existing destination is replaced, the conversion, and the optional
// deletion of the source. Both pump the message queue while they work, so the window
// stays painted and its close box is heard: a close aborts the conversion in hand
// (the encoder's abort, or the decoder closed between two steps), which leaves no output
// and keeps the source, and skips the rest. A first Ctrl+C lets the current file finish.
//
// What happens after a failure:
// - An encode that the library ends with an error, or whose input it refuses at set-up
//   (a file that is missing, unreadable or not a usable WAV file, a destination folder
//   that cannot be written): the user is told the file and the reason and asked whether
//   to go on with the next file. A refusal of the settings themselves (an illegal bit
//   rate...) concerns every file: the component's exception leaves the batch, and the
//   program ends with it in the standard error box.
// - A decode that did not write its WAV file completely: the same question.
// - The source of a failed conversion is never deleted, and a destination that is the
//   source itself (through a link) is never deleted or written: the file is skipped with
//   a notice. The same for a destination that is another file of this run: a source of
//   either list, or an output this batch has already made.
// - An existing destination is never deleted ahead: the answer "yes" only lets the
//   finished output replace it in one step. A destination that was free at the question
//   must still be free when the output is put in place; a file that appeared there in the
//   meantime brings the question anew.
// - A source is deleted only while it is still the file that was converted (same file,
//   size and modification time as when its conversion began); otherwise it stays, with a
//   notice.
// - The decoder refusing to open a file or to begin its output stops the batch, with the
//   message boxes " File Open Error!!" and " Decode Error!!".
// - A negative SLEEP or WAIT means no pause.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/BatchCalls.h"
#include "app/MainLayout.h"
#include "app/UMain.h"
#include "framework/Application.h"
#include "libs/gogo/gogo.h"
#include "libs/vbmp3/vbmp3.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Messages.h"
#include "platform/Paths.h"
#include "platform/SameFile.h"
#include "platform/Text.h"
#include "platform/Thread.h"

namespace app {

namespace {

using framework::Application;

const std::string kOverwriteQuestion =
    platform::SystemText(" はすでに存在します。上書きしますか？");
const std::string kConfirmCaption = platform::SystemText("確認");
const std::string kCannotReplace =
    platform::SystemText("を削除できませんでした。処理を中止します。");
const std::string kDeleteFailed = platform::SystemText("削除失敗しました。処理を続けますか？");
constexpr const char* kDeleteFailedCaption = "Error Msg";
constexpr const char* kErrorCaption = "ErrorMessage";
constexpr const char* kOpenError = " File Open Error!!";
constexpr const char* kDecodeError = " Decode Error!!";
const std::string kSameFile =
    platform::SystemText(" は変換元のファイルそのものです。このファイルは変換しません。");
const std::string kIsASource = platform::SystemText(" は今回変換するファイルです");
const std::string kIsAnOutput = platform::SystemText(" は今回 ");
const std::string kIsAnOutputEnd = platform::SystemText(" から作ったファイルです");
const std::string kNotConverted = platform::SystemText("。上書きしないので、このファイル（");
const std::string kNotConvertedEnd = platform::SystemText("）は変換しません。");
const std::string kSourceChanged = platform::SystemText(
    " は変換を始めたあとで置き換えられたか書き換えられたので、削除せずに残します。");
const std::string kGoOn =
    platform::SystemText("このファイルは変換できませんでした。次のファイルに進みますか？");
constexpr unsigned kOverwriteFlags = framework::MB_YESNOCANCEL | framework::MB_ICONQUESTION;
constexpr unsigned kQuestionFlags = framework::MB_YESNO | framework::MB_ICONEXCLAMATION;
constexpr unsigned kErrorFlags = framework::MB_OK | framework::MB_ICONEXCLAMATION;

// The longest the encode wait sleeps between two looks at the component. Every change of
// IsEncoding arrives as a message, which ends the sleep at once; the limit only bounds
// the wait should a renderer miss a wake-up.
constexpr std::chrono::milliseconds kWaitSlice{250};

void Pump() {
    Application().ProcessMessages();
}

void Pause(std::int32_t ms) {
    if (ms > 0) Calls().Sleep(ms);
}

// now * 100 / all in signed 32-bit arithmetic (the product wraps as it always has),
// truncated toward zero. `all` is greater than 0.
std::int32_t Percent(std::int32_t now, std::int32_t all) {
    const auto product = static_cast<std::int32_t>(static_cast<std::uint32_t>(now) * 100u);
    return product / all;
}

std::string Counter(std::size_t index, std::size_t count) {
    return std::to_string(index + 1) + " / " + std::to_string(count);
}

// The destination: the source's name with the new extension, in the source's folder or
// in the chosen folder, joined as they stand ("/a.wav" gives "//a.mp3"). An empty chosen
// folder means the source's folder too (the first start has no folder chosen).
std::string DestinationFor(const TFmMain& form, const std::string& source,
                           const std::string& extension) {
    const bool beside = form.rdo_onaji->Checked() || form.edt_dir->Text().empty();
    const std::string folder = beside ? platform::FolderOfFile(source) : form.edt_dir->Text();
    const std::string name = platform::ChangeExtension(platform::FileNamePart(source), extension);
    return platform::JoinPath(folder, name);
}

enum class Next { Convert, Skip, Stop };

// The files of this run that a destination must never replace: the sources of both
// lists and the outputs made so far, indexed once by spelling and by file, so that each
// look-up costs the same however many files the run has.
class RunFiles {
  public:
    // Indexes the sources of `list` (the running batch's) and `other` (the other batch's;
    // `otherWaits`: its sources are still to be converted). Every source is looked up on
    // disk once, here.
    RunFiles(const TStringList* list, const TStringList* other, bool otherWaits)
        : list_(list), other_(other), otherWaits_(otherWaits) {
        for (const TStringList* l : {list, other}) {
            if (!l) continue;
            for (std::size_t i = 0; i < l->size(); ++i) Add(sources_, (*l)[i], {l, i});
        }
    }

    void SetCurrent(std::size_t index) { index_ = index; }

    void AddOutput(const std::string& output, const std::string& source) {
        outputs_.emplace_back(output, source);
        Add(outputIndex_, output, {nullptr, outputs_.size() - 1});
    }

    // The notice for a destination that is a file of this run, or "" when it is none. A
    // source still waiting counts by its name (or, when the destination exists, as the
    // same file), since the conversions before it may make it; one already passed, and an
    // output, only when the destination exists.
    std::string Notice(const std::string& source, const std::string& destination,
                       bool exists) const {
        const std::string skipped = kNotConverted + source + kNotConvertedEnd;
        const std::optional<platform::FileStamp> target =
            exists ? platform::StampOf(destination) : std::nullopt;
        const std::string key = platform::PathNameKey(destination);
        auto isSource = [&](const TStringList* list, std::size_t from, std::size_t to,
                            bool waits) -> std::string {
            if (!list || (!waits && !exists)) return "";
            const std::optional<std::size_t> j = First(sources_, key, target, list, from, to);
            if (!j) return "";
            const std::string& other = (*list)[*j];
            const std::string which =
                platform::IsSamePathName(other, destination)
                    ? ""
                    : platform::SystemText("（") + other + platform::SystemText("）");
            return destination + kIsASource + which + skipped;
        };
        std::string notice = isSource(list_, index_ + 1, SIZE_MAX, true);
        if (notice.empty()) notice = isSource(list_, 0, index_, false);
        if (notice.empty()) notice = isSource(other_, 0, SIZE_MAX, otherWaits_);
        if (!notice.empty() || !exists) return notice;
        if (const std::optional<std::size_t> k =
                First(outputIndex_, key, target, nullptr, 0, SIZE_MAX)) {
            return destination + kIsAnOutput + outputs_[*k].second + kIsAnOutputEnd + skipped;
        }
        return "";
    }

  private:
    struct Entry {
        const TStringList* list;  // nullptr for an output
        std::size_t index;
    };
    struct FileId {
        unsigned long long device;
        unsigned long long inode;
        bool operator==(const FileId&) const = default;
    };
    struct FileIdHash {
        std::size_t operator()(const FileId& id) const {
            return std::hash<unsigned long long>()(id.device * 1000003ULL ^ id.inode);
        }
    };
    struct Index {
        std::unordered_map<std::string, std::vector<Entry>> byName;
        std::unordered_map<FileId, std::vector<Entry>, FileIdHash> byFile;
    };

    static void Add(Index& index, const std::string& path, Entry entry) {
        index.byName[platform::PathNameKey(path)].push_back(entry);
        if (const std::optional<platform::FileStamp> stamp = platform::StampOf(path)) {
            index.byFile[{stamp->device, stamp->inode}].push_back(entry);
        }
    }

    // The lowest index in [from, to) of `list`'s entries that names the destination: by
    // spelling, or as the same file (`target`, the destination's stamp when it exists).
    // A candidate found by file is looked at again, since it may have changed since.
    std::optional<std::size_t> First(const Index& index, const std::string& key,
                                     const std::optional<platform::FileStamp>& target,
                                     const TStringList* list, std::size_t from,
                                     std::size_t to) const {
        std::optional<std::size_t> best;
        auto consider = [&](const std::vector<Entry>& entries, bool byFile) {
            for (const Entry& e : entries) {
                if (e.list != list || e.index < from || e.index >= to) continue;
                if (best && *best <= e.index) break;  // entries come in index order
                if (byFile) {
                    const std::string& path = list ? (*list)[e.index] : outputs_[e.index].first;
                    const std::optional<platform::FileStamp> now = platform::StampOf(path);
                    if (!now || now->device != target->device || now->inode != target->inode)
                        continue;
                }
                best = e.index;
                break;
            }
        };
        if (auto it = index.byName.find(key); it != index.byName.end()) consider(it->second, false);
        if (target) {
            if (auto it = index.byFile.find({target->device, target->inode});
                it != index.byFile.end()) {
                consider(it->second, true);
            }
        }
        return best;
    }

    const TStringList* list_;
    const TStringList* other_;
    bool otherWaits_;
    std::size_t index_ = 0;
    Index sources_;
    Index outputIndex_;
    // Outputs this batch has put in place, each with its source.
    std::vector<std::pair<std::string, std::string>> outputs_;
};

// Decides about the destination before any work: a file of the run is skipped with a
// notice, a free destination is converted into without replacing, an existing one only
// after the user has agreed, and only when it can be replaced. `replace` tells how the
// output is to be put in place.
Next ClearDestination(const RunFiles& run, const std::string& source,
                      const std::string& destination, bool& replace) {
    replace = false;
    const bool exists = platform::EntryExists(destination);
    if (exists && platform::IsSameFile(source, destination)) {
        framework::ShowMessage(destination + kSameFile);
        return Next::Skip;
    }
    if (const std::string notice = run.Notice(source, destination, exists); !notice.empty()) {
        framework::ShowMessage(notice);
        return Next::Skip;
    }
    if (!exists) return Next::Convert;
    switch (Application().MessageBox(destination + kOverwriteQuestion, kConfirmCaption,
                                     kOverwriteFlags)) {
        case framework::IDYES:
            // The old file stays until the finished output takes its place in one step;
            // what cannot be replaced then is told now, before any work.
            if (!platform::CanReplaceFile(destination)) {
                framework::ShowMessage(destination + kCannotReplace);
                return Next::Stop;
            }
            replace = true;
            return Next::Convert;
        case framework::IDNO:
            return Next::Skip;
        case framework::IDCANCEL:
            return Next::Stop;
        default:  // the box could not be shown: the conversion goes on as before
            replace = true;
            return Next::Convert;
    }
}

// Whether the checks before a file's conversion would show anything: a missing save
// folder, a destination that is a file of the run, or one that exists. With several files
// at once such a file waits until every file before it has been dealt with, so that
// every dialog comes in list order.
bool WouldAsk(const TFmMain& form, const RunFiles& run, const std::string& source,
              const std::string& destination) {
    const bool chosenFolder = !form.rdo_onaji->Checked() && !form.edt_dir->Text().empty();
    if (chosenFolder && !platform::FileOrFolderExists(platform::FolderOfFile(destination)))
        return true;
    const bool exists = platform::EntryExists(destination);
    return exists || !run.Notice(source, destination, exists).empty();
}

// Deletes a converted source. False when the user chose to stop after a failure.
bool DeleteSource(const std::string& source) {
    Calls().SetAttributesNormal(source);
    Pump();
    const bool deleted = Calls().DeleteFile(source);
    Pump();
    if (deleted) return true;
    return Application().MessageBox(source + kDeleteFailed, kDeleteFailedCaption, kQuestionFlags) !=
           framework::IDNO;
}

// Deletes a converted source only while it is still the file whose conversion began with
// `converted`; another file or new content under its name stays, with a notice. False
// when the user chose to stop.
bool DeleteConvertedSource(const std::string& source,
                           const std::optional<platform::FileStamp>& converted) {
    const std::optional<platform::FileStamp> now = platform::StampOf(source);
    if (now && now != converted) {
        framework::ShowMessage(source + kSourceChanged);
        return true;
    }
    return DeleteSource(source);
}

// Tells the user which file failed and why; true when the batch is to go on.
bool AskGoOn(const std::string& source, const std::string& reason) {
    return Application().MessageBox(source + ": " + reason + platform::SystemText("。") + kGoOn,
                                    kErrorCaption, kQuestionFlags) != framework::IDNO;
}

// The chosen save folder has gone (an unplugged drive, a removed folder): the file is
// not converted, and the message names the folder. Convert when the folder is there.
Next CheckSaveFolder(const TFmMain& form, const std::string& source,
                     const std::string& destination) {
    if (form.rdo_onaji->Checked() || form.edt_dir->Text().empty()) return Next::Convert;
    const std::string folder = platform::FolderOfFile(destination);
    // Anything else in the folder's place is the library's to refuse, with its reason.
    if (platform::FileOrFolderExists(folder)) return Next::Convert;
    ++Tally.failed;  // the file is not converted, whatever the answer
    return AskGoOn(source, platform::SystemText("保存先のフォルダ ") + folder +
                               platform::SystemText(" がありません"))
               ? Next::Skip
               : Next::Stop;
}

// Statuses of the encoder library that concern one file, its input or its destination,
// rather than the settings of every encode.
bool IsFileStatus(std::int32_t status) {
    return (status >= GOGO_ERR_NO_INPUT && status <= GOGO_ERR_NO_AUDIO) ||
           (status >= GOGO_ERR_NO_OUTPUT && status <= GOGO_ERR_OUTPUT_IS_DIR) ||
           (status >= GOGO_ERR_READ && status <= GOGO_ERR_COMMIT);
}

// Stands for "the encode reported success but left no file".
constexpr std::int32_t kNoOutput = -1000;

// The reason of an encoder library status, in words.
std::string EncodeStatusText(std::int32_t status) {
    std::string text;
    switch (status) {
        case GOGO_ERR_NO_INPUT:
            text = platform::SystemText("入力ファイルが指定されていません");
            break;
        case GOGO_ERR_INPUT_OPEN:
            text = platform::SystemText("ファイルを開けません（ないか、読む権限がありません）");
            break;
        case GOGO_ERR_INPUT_NOT_FILE:
            text = platform::SystemText("ファイルではありません（フォルダなど）");
            break;
        case GOGO_ERR_INPUT_EMPTY:
            text = platform::SystemText("ファイルが空です");
            break;
        case GOGO_ERR_NOT_RIFF:
            text = platform::SystemText("WAV ファイルではありません");
            break;
        case GOGO_ERR_TRUNCATED:
            text = platform::SystemText("WAV ファイルが途中で切れています");
            break;
        case GOGO_ERR_CHUNK_SIZE:
            text = platform::SystemText("WAV ファイルのチャンクの大きさが壊れています");
            break;
        case GOGO_ERR_NO_FMT:
            text = platform::SystemText("WAV ファイルに fmt チャンクがありません");
            break;
        case GOGO_ERR_SECOND_FMT:
            text = platform::SystemText("WAV ファイルに fmt チャンクが二つあります");
            break;
        case GOGO_ERR_FMT_TOO_SHORT:
            text = platform::SystemText("WAV ファイルの fmt チャンクが短すぎます");
            break;
        case GOGO_ERR_FORMAT_TAG:
            text = platform::SystemText("対応していない WAV 形式です（圧縮形式など）");
            break;
        case GOGO_ERR_CHANNELS:
            text = platform::SystemText("対応していないチャンネル数です（1 か 2）");
            break;
        case GOGO_ERR_BITS:
            text = platform::SystemText("対応していないビット数です");
            break;
        case GOGO_ERR_BLOCK_ALIGN:
            text = platform::SystemText("WAV ファイルのブロックの大きさが壊れています");
            break;
        case GOGO_ERR_SAMPLE_RATE:
            text = platform::SystemText("対応していないサンプリング周波数です");
            break;
        case GOGO_ERR_NO_DATA:
            text = platform::SystemText("WAV ファイルに音声データ（data チャンク）がありません");
            break;
        case GOGO_ERR_READ_HEADER:
            text = platform::SystemText("WAV ファイルのヘッダーを読めません");
            break;
        case GOGO_ERR_NO_AUDIO:
            text = platform::SystemText("WAV ファイルに音声がありません");
            break;
        case GOGO_ERR_NO_OUTPUT:
            text = platform::SystemText("保存先が指定されていません");
            break;
        case GOGO_ERR_OUTPUT_DIR:
            text = platform::SystemText("保存先のフォルダがないか、書き込めません");
            break;
        case GOGO_ERR_OUTPUT_IS_DIR:
            text = platform::SystemText("保存先と同じ名前のフォルダがあります");
            break;
        case GOGO_ERR_READ:
            text = platform::SystemText("ファイルを最後まで読めません");
            break;
        case GOGO_ERR_WRITE:
            text = platform::SystemText("MP3 ファイルを書き込めません（ディスクの空き不足など）");
            break;
        case GOGO_ERR_ENCODE:
            text = platform::SystemText("エンコードに失敗しました");
            break;
        case GOGO_ERR_COMMIT:
            text = platform::SystemText("MP3 ファイルを保存先に置けません");
            break;
        case GOGO_ERR_INTERNAL:
            text = platform::SystemText("エンコーダーの内部エラーです");
            break;
        case GOGO_ERR_OUT_OF_MEMORY:
            text = platform::SystemText("メモリが足りません");
            break;
        case kNoOutput:
            return platform::SystemText("MP3 ファイルができていません");
        default:
            text = platform::SystemText("エンコーダーのエラーです");
            break;
    }
    return text + platform::SystemText("（コード ") + std::to_string(status) +
           platform::SystemText("）");
}

// The reason of an incomplete decode, in words.
std::string DecodeResultText(std::int32_t result) {
    switch (result) {
        case VBMP3_RESULT_DECODE_ERROR:
            return platform::SystemText(
                "MP3 ファイルを最後まで読めません（壊れているか、途中で切れています）");
        case VBMP3_RESULT_WRITE_ERROR:
            return platform::SystemText("WAV ファイルを書き込めません（ディスクの空き不足など）");
        case VBMP3_RESULT_ABORTED:
            return platform::SystemText("変換が途中で打ち切られました");
        case VBMP3_RESULT_TOO_LARGE:
            return platform::SystemText("WAV ファイルが 4 GB の上限を超えるため変換できません");
        case VBMP3_RESULT_NO_AUDIO:
            return platform::SystemText("MP3 ファイルに音声がありません");
        default:
            return platform::SystemText("WAV ファイルが書き終わっていません");
    }
}

}  // namespace

void TFmMain::AbortConversion() {
    stopRequested_ = true;
    abortRequested_ = true;
    if (GogoTea) GogoTea->AbortEncode();
    for (const auto& gogo : extraEncoders_) gogo->AbortEncode();
}

void TFmMain::OnStopRequest(framework::StopLevel level) {
    if (level == framework::StopLevel::Now) {
        AbortConversion();
    } else if (level == framework::StopLevel::AfterCurrent) {
        stopRequested_ = true;
    }
}

void TFmMain::GogoTeaProgress(encoder::TGogoTea* Sender, std::int32_t nowFrames,
                              std::int32_t AllFrames) {
    // With several files at once the bar follows the earliest of them.
    if (progressFiltered_ && Sender != shownEncoder_) return;
    if (AllFrames > 0) prog_main->SetPosition(Percent(nowFrames, AllFrames));
}

namespace {

// What became of one file. Taken: its destination was free at the question and was
// taken while the conversion ran; the question is asked anew.
enum class Outcome { Converted, Failed, Taken, Skipped };

// Encodes source into destination with the component as the batch has set it up, with
// the library's status (or kNoOutput). Raises the component's refusal of the settings.
std::pair<Outcome, std::int32_t> Encode(encoder::TGogoTea& gogo, const std::string& destination,
                                        bool replace) {
    gogo.SetReplaceDestination(replace);
    std::int32_t status = 0;
    try {
        gogo.Execute();
    } catch (const encoder::EGogoTeaError& error) {
        // A refused input or destination concerns this file only; anything else
        // (the settings, the library itself) leaves the batch.
        if (std::string(error.what()) != encoder::kMsgBadSettings) throw;
        status = gogo.EncodeResult();
        if (!IsFileStatus(status)) throw;
    }
    if (status == 0) {
        // Sleeps until the worker's next notification instead of spinning, so the
        // main thread leaves the processor to the encode.
        while (gogo.IsEncoding()) {
            Pump();
            if (gogo.IsEncoding()) Application().WaitForWork(kWaitSlice);
        }
        status = gogo.EncodeResult();
        if (status == 0 && !platform::FileOrFolderExists(destination)) status = kNoOutput;
    }
    if (status == 0) return {Outcome::Converted, status};
    if (!replace && status == GOGO_ERR_COMMIT && platform::EntryExists(destination))
        return {Outcome::Taken, status};
    return {Outcome::Failed, status};
}

}  // namespace

void TFmMain::EncodeWavList() {
    GogoTea->SetBitrate(BitRateSetting);
    GogoTea->SetEncodeType(static_cast<encoder::TEncodeType>(EncodeTypeSetting & 0xFF));
    const int jobs = Calls().SeveralEncodesAtOnce() && GogoTea->HasOwnInstance()
                         ? (JobsSetting > 0 ? JobsSetting : platform::UsableProcessors())
                         : 1;
    if (jobs > 1) {
        EncodeSeveralAtOnce(jobs);
    } else {
        EncodeOneAtATime();
    }
}

void TFmMain::EncodeOneAtATime() {
    const std::size_t count = WavFileList ? WavFileList->size() : 0;
    RunFiles run(WavFileList.get(), Mp3FileList.get(), true);
    // The list is read anew on every pass: handlers run while the batch pumps.
    for (std::size_t i = 0; WavFileList && i < WavFileList->size(); ++i) {
        if (StopRequested()) return;
        const std::string source = (*WavFileList)[i];
        run.SetCurrent(i);
        lbl_track->SetCaption(Counter(i, count));
        lbl_filename2->SetCaption(platform::FileNamePart(source));
        GogoTea->SetSourceFile(source);
        GogoTea->SetDestFile(DestinationFor(*this, source, ".mp3"));
        const std::string destination = GogoTea->DestinationFile();

        const Next folderNext = CheckSaveFolder(*this, source, destination);
        if (folderNext == Next::Stop) return;
        if (folderNext == Next::Skip) continue;

        Outcome outcome = Outcome::Taken;  // until a conversion has run
        std::int32_t status = 0;
        std::optional<platform::FileStamp> converted;
        while (outcome == Outcome::Taken) {
            bool replace = false;
            const Next next = ClearDestination(run, source, destination, replace);
            if (next == Next::Stop) return;
            if (next == Next::Skip) {
                outcome = Outcome::Skipped;
                break;
            }
            Pump();
            Repaint();  // the counter and the name are on screen before the pause
            Pause(SleepSetting);
            if (AbortRequested()) return;
            converted = platform::StampOf(source);
            std::tie(outcome, status) = Encode(*GogoTea, destination, replace);
            if (AbortRequested()) return;  // the library has removed the unfinished output
        }
        if (outcome == Outcome::Skipped) continue;
        if (outcome == Outcome::Failed) {
            ++Tally.failed;
            if (!AskGoOn(source, EncodeStatusText(status))) return;
            continue;  // the source of a failed encode stays
        }
        ++Tally.converted;
        run.AddOutput(destination, source);
        if (chk_moto_del->Checked() && !DeleteConvertedSource(source, converted)) return;
    }
}

namespace {

// One WAV file of a batch that runs several encodes at once, from its question to its
// end. A file waits out its pause holding no component and no open file; the number of
// encodes at once is bounded, not the number of files pausing.
// What both batches keep of a file on its way when they convert several at once.
struct QueuedFile {
    std::size_t index = 0;
    std::string source;
    std::string destination;
    bool replace = false;  // the finished output may replace what stands there
    std::chrono::steady_clock::time_point pauseEnd;
    std::optional<platform::FileStamp> converted;  // the source when its conversion began
    Outcome outcome = Outcome::Skipped;
};

// The checks before a queued file starts: its save folder and its destination, with their
// questions. A file whose checks would show anything waits (Next::Skip, nothing asked and
// `waits` set) while a file before it is unfinished, so that every dialog comes in list
// order. The first unfinished file is the one on view.
Next ClearQueuedFile(TFmMain& form, RunFiles& run, QueuedFile& file, bool earlierUnfinished,
                     std::size_t count, bool& waits) {
    waits = false;
    run.SetCurrent(file.index);
    if (earlierUnfinished && WouldAsk(form, run, file.source, file.destination)) {
        waits = true;
        return Next::Skip;
    }
    if (!earlierUnfinished) {
        form.lbl_track->SetCaption(Counter(file.index, count));
        form.lbl_filename2->SetCaption(platform::FileNamePart(file.source));
    }
    const Next folderNext = CheckSaveFolder(form, file.source, file.destination);
    if (folderNext != Next::Convert) return folderNext;
    return ClearDestination(run, file.source, file.destination, file.replace);
}

// Deals with a file whose conversion has ended, once every file before it has been: a
// destination taken meanwhile brings the question anew (true: convert it again), a
// failure is told with `reason` and the question whether to go on, a converted source is
// deleted when that is chosen. `stopping` is set when the user chose to stop.
bool DealWithEnded(TFmMain& form, RunFiles& run, QueuedFile& file, const std::string& reason,
                   bool& stopping) {
    if (file.outcome == Outcome::Taken) {
        const Next again = ClearDestination(run, file.source, file.destination, file.replace);
        if (again == Next::Convert && !stopping && !form.StopRequested()) return true;
        if (again == Next::Stop) stopping = true;
    } else if (file.outcome == Outcome::Failed) {
        ++Tally.failed;
        if (!AskGoOn(file.source, reason)) stopping = true;
    } else {
        ++Tally.converted;
        run.AddOutput(file.destination, file.source);
        if (form.chk_moto_del->Checked() && !DeleteConvertedSource(file.source, file.converted))
            stopping = true;
    }
    return false;
}

struct EncodeJob : QueuedFile {
    enum class Phase { Pausing, Encoding, Ended };
    Phase phase = Phase::Pausing;
    std::chrono::steady_clock::time_point pauseEnd;
    encoder::TGogoTea* gogo = nullptr;  // while encoding
    // After the end of its input, the component that still closes the library (and with
    // it the source file): the file is dealt with once it has.
    encoder::TGogoTea* closer = nullptr;
    std::int32_t status = 0;
};

// The names of the files converting, for a status line that names them all; "" while at
// most one converts (the view's own name says it then).
template <typename Jobs, typename Converting>
std::string RunningNames(const Jobs& files, Converting converting) {
    std::string names;
    int running = 0;
    for (const auto& job : files) {
        if (!converting(job)) continue;
        if (running++ > 0) names += ", ";
        names += platform::FileNamePart(job.source);
    }
    return running > 1 ? names : "";
}

std::chrono::steady_clock::time_point PauseEnd(std::int32_t ms) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(ms, 0));
}

}  // namespace

// The WAV batch with up to `jobs` encodes at once. What the user sees stays as in a run
// of one file at a time: files start in list order; each question comes in list order
// before its file starts, while the files already encoding go on; a failure or a
// deletion is dealt with in list order once every file before it has been; the answer
// that stops lets the running encodes finish and starts no other file; the close box and
// a stop-now abandon every running encode. The view shows the earliest unfinished file.
void TFmMain::EncodeSeveralAtOnce(int jobs) {
    const std::size_t count = WavFileList ? WavFileList->size() : 0;
    RunFiles run(WavFileList.get(), Mp3FileList.get(), true);
    // Components: GogoTea and the extra ones, made as they are needed. An encode holds
    // one of the `jobs` slots until the library reports the end of its input (its output
    // is then in place); its component closes the library meanwhile, so up to twice as
    // many components let the next file start at once.
    const std::size_t most = 2 * static_cast<std::size_t>(jobs);
    auto prepare = [&](encoder::TGogoTea& gogo) {
        gogo.OnProgress = GogoTea->OnProgress;
        gogo.SetBitrate(GogoTea->BitRate());
        gogo.SetEncodeType(GogoTea->EncodeType());
    };
    std::vector<encoder::TGogoTea*> idle{GogoTea.get()};
    std::vector<encoder::TGogoTea*> closing;  // stream ended, still closing
    for (const auto& gogo : extraEncoders_) {
        if (!gogo->HasOwnInstance()) continue;  // the library could not make one for it
        prepare(*gogo);
        idle.push_back(gogo.get());
    }
    std::reverse(idle.begin(), idle.end());  // GogoTea first
    auto take = [&]() -> encoder::TGogoTea* {
        if (idle.empty() && extraEncoders_.size() + 1 < most) {
            auto gogo = std::make_unique<encoder::TGogoTea>(this);
            ApplyGogoTeaDesign(*gogo, FmMainGogoTeaDesign());
            encoder::TGogoTea* made = gogo.get();
            extraEncoders_.push_back(std::move(gogo));
            if (made->HasOwnInstance()) {
                prepare(*made);
                idle.push_back(made);
            }
        }
        if (idle.empty()) return nullptr;
        encoder::TGogoTea* gogo = idle.back();
        idle.pop_back();
        return gogo;
    };
    auto canTake = [&] { return !idle.empty() || extraEncoders_.size() + 1 < most; };
    std::deque<EncodeJob> files;  // in list order
    std::size_t next = 0;
    bool stopping = false;  // an answer stopped the batch: no file starts any more
    const EncodeJob* shown = nullptr;
    std::string detail;  // the running files' names, as the status line has them

    // Leaves no encode behind, however the batch ends (an exception included): each
    // running one is abandoned, which removes its unfinished output, and every component
    // has closed the library, and the files with it, when the batch returns.
    struct Running {
        std::deque<EncodeJob>& files;
        std::vector<encoder::TGogoTea*>& closing;
        ~Running() {
            std::vector<encoder::TGogoTea*> busy = closing;
            for (EncodeJob& job : files) {
                if (job.phase == EncodeJob::Phase::Encoding) {
                    job.gogo->AbortEncode();
                    busy.push_back(job.gogo);
                }
            }
            for (encoder::TGogoTea* gogo : busy) {
                while (gogo->IsEncoding()) {
                    Pump();
                    if (gogo->IsEncoding()) Application().WaitForWork(kWaitSlice);
                }
            }
        }
    } running{files, closing};
    // The extra components report to the batch's handler only while it runs.
    struct Unshow {
        TFmMain& form;
        ~Unshow() {
            form.shownEncoder_ = nullptr;
            form.progressFiltered_ = false;
            form.SetStatusDetail("");
            for (const auto& gogo : form.extraEncoders_) gogo->OnProgress = nullptr;
        }
    } unshow{*this};

    // The view shows the earliest unfinished file; the bar follows its component.
    progressFiltered_ = true;
    auto show = [&](const EncodeJob& job) {
        shownEncoder_ = job.gogo;
        // A file whose output is in place shows a full bar, as its last progress would:
        // that progress may come after the batch has moved on.
        if (job.phase == EncodeJob::Phase::Ended && job.outcome == Outcome::Converted &&
            prog_main->Position() != 100) {
            prog_main->SetPosition(100);
            if (shown == &job) Repaint();  // seen full before the view moves on
        }
        if (shown == &job) return;
        shown = &job;
        lbl_track->SetCaption(Counter(job.index, count));
        lbl_filename2->SetCaption(platform::FileNamePart(job.source));
        if (job.phase == EncodeJob::Phase::Encoding) prog_main->SetPosition(0);
        Repaint();
    };

    for (;;) {
        if (AbortRequested()) return;  // Running abandons what runs
        const bool admitting = !stopping && !StopRequested();

        // Components that have closed the library are free again.
        std::erase_if(closing, [&](encoder::TGogoTea* gogo) {
            if (gogo->IsEncoding()) return false;
            idle.push_back(gogo);
            return true;
        });
        // Encodes that have ended give their slot back: at the end of their input, or
        // with an error.
        for (EncodeJob& job : files) {
            if (job.phase != EncodeJob::Phase::Encoding) continue;
            const bool ended = job.gogo->StreamEnded();
            if (!ended && job.gogo->IsEncoding()) continue;
            std::int32_t status = ended ? 0 : job.gogo->EncodeResult();
            if (status == 0 && !platform::FileOrFolderExists(job.destination)) status = kNoOutput;
            job.status = status;
            job.outcome = status == 0 ? Outcome::Converted : Outcome::Failed;
            if (!job.replace && status == GOGO_ERR_COMMIT && platform::EntryExists(job.destination))
                job.outcome = Outcome::Taken;
            if (job.gogo->IsEncoding()) {
                closing.push_back(job.gogo);
                job.closer = job.gogo;
            } else {
                idle.push_back(job.gogo);
            }
            if (shown == &job) shownEncoder_ = nullptr;
            job.gogo = nullptr;
            job.phase = EncodeJob::Phase::Ended;
        }
        int encoding = 0;
        for (const EncodeJob& job : files) encoding += job.phase == EncodeJob::Phase::Encoding;

        // What ended is dealt with in list order.
        while (!files.empty() && files.front().phase == EncodeJob::Phase::Ended) {
            EncodeJob& job = files.front();
            // Its source stays open until its component has closed the library.
            if (job.closer && job.closer->IsEncoding()) break;
            job.closer = nullptr;
            show(job);
            const std::string reason =
                job.outcome == Outcome::Failed ? EncodeStatusText(job.status) : "";
            if (DealWithEnded(*this, run, job, reason, stopping)) {
                job.phase = EncodeJob::Phase::Pausing;  // the destination was taken: anew
                job.pauseEnd = PauseEnd(SleepSetting);
                job.gogo = nullptr;
                break;
            }
            if (shown == &job) shown = nullptr;
            files.pop_front();
        }
        if (AbortRequested()) return;

        // Files whose pause is over start, in list order, as components are free.
        const auto now = std::chrono::steady_clock::now();
        for (EncodeJob& job : files) {
            if (job.phase != EncodeJob::Phase::Pausing) continue;
            if (!admitting || stopping) break;
            if (job.pauseEnd > now || encoding >= jobs) break;
            encoder::TGogoTea* taken = take();
            if (!taken) break;
            encoder::TGogoTea& gogo = *taken;
            gogo.SetSourceFile(job.source);
            gogo.SetDestFile(job.destination);
            gogo.SetReplaceDestination(job.replace);
            job.converted = platform::StampOf(job.source);
            std::int32_t status = 0;
            try {
                gogo.Execute();
            } catch (const encoder::EGogoTeaError& error) {
                if (std::string(error.what()) != encoder::kMsgBadSettings) throw;
                status = gogo.EncodeResult();
                if (!IsFileStatus(status)) throw;
            }
            if (status != 0) {
                idle.push_back(&gogo);
                job.status = status;
                job.outcome = Outcome::Failed;
                job.phase = EncodeJob::Phase::Ended;
                continue;
            }
            job.gogo = &gogo;
            job.phase = EncodeJob::Phase::Encoding;
            ++encoding;
            if (shown == &job) shownEncoder_ = &gogo;
        }

        // The next files of the list are shown, asked about and set pausing, while a
        // component would be free for them.
        std::size_t waiting = 0;
        for (const EncodeJob& job : files) waiting += job.phase != EncodeJob::Phase::Ended;
        while (!stopping && !StopRequested() && WavFileList && next < WavFileList->size() &&
               waiting < static_cast<std::size_t>(2 * jobs)) {
            EncodeJob job;
            job.index = next;
            job.source = (*WavFileList)[job.index];
            job.destination = DestinationFor(*this, job.source, ".mp3");
            bool waits = false;
            const Next clear = ClearQueuedFile(*this, run, job, !files.empty(), count, waits);
            if (waits) break;
            ++next;
            if (files.empty()) shown = nullptr;
            if (clear == Next::Stop) stopping = true;
            if (clear != Next::Convert) continue;
            job.pauseEnd = PauseEnd(SleepSetting);
            files.push_back(std::move(job));
            ++waiting;
        }
        if (stopping || StopRequested()) {
            // Files not yet encoding never start.
            std::erase_if(
                files, [](const EncodeJob& job) { return job.phase == EncodeJob::Phase::Pausing; });
            shown = nullptr;
        }
        if (files.empty()) {
            if (stopping || StopRequested() || !WavFileList || next >= WavFileList->size()) return;
            continue;
        }
        show(files.front());
        if (std::string names = RunningNames(
                files,
                [](const EncodeJob& job) { return job.phase == EncodeJob::Phase::Encoding; });
            names != detail) {
            detail = std::move(names);
            SetStatusDetail(detail);
        }

        // Sleeps until a component reports, or the first pause ends.
        Pump();
        std::chrono::milliseconds wait = kWaitSlice;
        const auto later = std::chrono::steady_clock::now();
        for (const EncodeJob& job : files) {
            if (job.phase != EncodeJob::Phase::Pausing) continue;
            if (job.pauseEnd > later) {
                wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(
                                          job.pauseEnd - later));
            } else if (encoding < jobs && canTake()) {
                wait = std::chrono::milliseconds(0);  // it can start now
            }
            // Else it waits for a slot or a component, whose end arrives as a message.
        }
        bool encodingChanged = false;
        for (const EncodeJob& job : files) {
            encodingChanged |= job.phase == EncodeJob::Phase::Encoding &&
                               (!job.gogo->IsEncoding() || job.gogo->StreamEnded());
        }
        for (const encoder::TGogoTea* gogo : closing) encodingChanged |= !gogo->IsEncoding();
        if (!encodingChanged && wait.count() > 0) Application().WaitForWork(wait);
    }
}

namespace {

// Decodes source into destination, with the decoder's result; nullopt when the decoder
// refused the file or the conversion was abandoned, either of which stops the batch.
std::optional<std::pair<Outcome, std::int32_t>> Decode(TFmMain& form, const std::string& source,
                                                       const std::string& destination,
                                                       bool replace) {
    BatchCalls& decoder = Calls();
    Mp3StreamInfo info{};
    decoder.DecoderCloseInput();
    if (decoder.DecoderOpenInput(source.c_str(), &info) == 0) {
        ++Tally.failed;
        Application().MessageBox(source + kOpenError, kErrorCaption, kErrorFlags);
        return std::nullopt;
    }
    const DecoderOptionBlock options{0, 0, 44100};
    decoder.DecoderSetOptions(&options);
    decoder.DecoderCloseInput();
    if (decoder.DecoderOpenInput(source.c_str(), &info) == 0) {
        ++Tally.failed;
        Application().MessageBox(source + kOpenError, kErrorCaption, kErrorFlags);
        return std::nullopt;
    }
    Pump();
    decoder.DecoderSetWavOutputMode(replace ? VBMP3_OUTPUT_REPLACE : VBMP3_OUTPUT_NOREPLACE);
    if (decoder.DecoderBeginWavOutput(destination.c_str()) == 0) {
        ++Tally.failed;
        Application().MessageBox(source + kDecodeError, kErrorCaption, kErrorFlags);
        return std::nullopt;
    }
    // Each poll decodes a step itself, so the loop does work on every pass.
    std::int32_t position = 0;
    std::int32_t going = 0;
    do {
        going = decoder.DecoderPoll(&position);
        if (info.TotalLength > 0) form.prog_main->SetPosition(Percent(position, info.TotalLength));
        Pump();
        if (form.AbortRequested()) {
            decoder.DecoderCloseInput();  // removes the unfinished WAV file
            return std::nullopt;
        }
    } while (going != 0);
    Pump();
    Pause(WaitSetting);

    // Anything but a completed WAV file (an MP3 without audio too) is a failure.
    const std::int32_t result = decoder.DecoderLastResult();
    if (result == VBMP3_RESULT_COMPLETE) return std::pair{Outcome::Converted, result};
    if (!replace && result == VBMP3_RESULT_WRITE_ERROR && platform::EntryExists(destination))
        return std::pair{Outcome::Taken, result};
    return std::pair{Outcome::Failed, result};
}

}  // namespace

void TFmMain::DecodeMp3List() {
    const int jobs = JobsSetting > 0 ? JobsSetting : platform::UsableProcessors();
    if (jobs > 1) {
        DecodeSeveralAtOnce(jobs);
    } else {
        DecodeOneAtATime();
    }
}

void TFmMain::DecodeOneAtATime() {
    Calls().DecoderStartup();
    const std::size_t count = Mp3FileList ? Mp3FileList->size() : 0;
    prog_main->SetPosition(0);
    RunFiles run(Mp3FileList.get(), WavFileList.get(), false);
    for (std::size_t i = 0; Mp3FileList && i < Mp3FileList->size(); ++i) {
        if (StopRequested()) return;
        const std::string source = (*Mp3FileList)[i];
        run.SetCurrent(i);
        lbl_track->SetCaption(Counter(i, count));
        lbl_filename2->SetCaption(platform::FileNamePart(source));
        const std::string destination = DestinationFor(*this, source, ".wav");

        const Next folderNext = CheckSaveFolder(*this, source, destination);
        if (folderNext == Next::Stop) return;
        if (folderNext == Next::Skip) continue;

        Outcome outcome = Outcome::Taken;  // until a conversion has run
        std::int32_t result = 0;
        std::optional<platform::FileStamp> converted;
        while (outcome == Outcome::Taken) {
            bool replace = false;
            const Next next = ClearDestination(run, source, destination, replace);
            if (next == Next::Stop) return;
            if (next == Next::Skip) {
                outcome = Outcome::Skipped;
                break;
            }
            converted = platform::StampOf(source);
            Repaint();  // the counter and the name are on screen before the decode
            const auto decoded = Decode(*this, source, destination, replace);
            if (!decoded) return;
            std::tie(outcome, result) = *decoded;
        }
        if (outcome == Outcome::Skipped) continue;
        if (outcome == Outcome::Failed) {
            ++Tally.failed;
            if (!AskGoOn(source, DecodeResultText(result))) return;
            continue;  // no usable WAV file: the source stays
        }
        ++Tally.converted;
        run.AddOutput(destination, source);
        if (chk_moto_del->Checked()) {
            Calls().DecoderCloseInput();
            if (!DeleteConvertedSource(source, converted)) return;
        }
    }
}

namespace {

// What a decode's thread and the main thread share.
struct DecodeShared {
    std::atomic<std::int32_t> position{0};
    std::atomic<bool> abort{false};
    std::atomic<bool> done{false};
    std::atomic<std::int32_t> result{VBMP3_RESULT_NONE};
};

// The message a decode's thread posts to wake the batch: a step of progress, or its end.
constexpr std::uint32_t kDecodeWake = platform::WM_USER + 0x31;

// Polls one decoder instance to its end on a thread of its own, then closes its input
// (which keeps a finished WAV file and removes an unfinished one), so that the file holds
// nothing open while it pauses. An abort closes the input at the next step.
void DecodeOnThread(VBMP3_INSTANCE instance, std::int32_t total,
                    std::shared_ptr<DecodeShared> shared, platform::HWnd wake) {
    const BatchCalls& decoder = Calls();
    std::int32_t shownPercent = -1;
    for (;;) {
        if (shared->abort.load()) {
            decoder.DecoderCloseInputEx(instance);
            shared->result.store(VBMP3_RESULT_ABORTED);
            break;
        }
        std::int32_t position = 0;
        const std::int32_t going = decoder.DecoderPollEx(instance, &position);
        shared->position.store(position);
        if (going == 0) {
            shared->result.store(decoder.DecoderLastResultEx(instance));
            decoder.DecoderCloseInputEx(instance);
            break;
        }
        const std::int32_t percent = total > 0 ? Percent(position, total) : 0;
        if (percent != shownPercent) {
            shownPercent = percent;
            platform::PostMessage(wake, kDecodeWake, 0, 0);
        }
    }
    shared->done.store(true);
    platform::PostMessage(wake, kDecodeWake, 0, 0);
}

// One MP3 file of a batch that runs several decodes at once, from its question to its
// end: decoding on an instance and a thread of its own, then pausing (holding no instance
// and no open file), then judged in list order.
struct DecodeJob : QueuedFile {
    enum class Phase { Ready, Decoding, Pausing, Ended };
    Phase phase = Phase::Ready;
    VBMP3_INSTANCE instance = nullptr;
    std::int32_t total = 0;
    std::shared_ptr<DecodeShared> shared;
    std::thread thread;
    std::int32_t result = 0;

    // Waits for the thread and gives back the instance.
    void Finish() {
        if (thread.joinable()) thread.join();
        if (instance) Calls().DecoderDestroyInstance(instance);
        instance = nullptr;
    }
};

enum class DecodeStart { Started, Refused };

// Opens the source on a new instance as the one-at-a-time batch opens it (close, open,
// options, close, open, the output mode, the output begun) and starts its thread. A
// refusal is told in the same boxes, and stops the batch.
DecodeStart StartDecode(DecodeJob& job, platform::HWnd wake) {
    BatchCalls& decoder = Calls();
    job.instance = decoder.DecoderCreateInstance();
    Mp3StreamInfo info{};
    auto refuse = [&](const char* what) {
        ++Tally.failed;
        decoder.DecoderDestroyInstance(job.instance);
        job.instance = nullptr;
        Application().MessageBox(job.source + what, kErrorCaption, kErrorFlags);
        return DecodeStart::Refused;
    };
    if (!job.instance) return refuse(kOpenError);
    decoder.DecoderCloseInputEx(job.instance);
    if (decoder.DecoderOpenInputEx(job.instance, job.source.c_str(), &info) == 0)
        return refuse(kOpenError);
    const DecoderOptionBlock options{0, 0, 44100};
    decoder.DecoderSetOptionsEx(job.instance, &options);
    decoder.DecoderCloseInputEx(job.instance);
    if (decoder.DecoderOpenInputEx(job.instance, job.source.c_str(), &info) == 0)
        return refuse(kOpenError);
    decoder.DecoderSetWavOutputModeEx(job.instance,
                                      job.replace ? VBMP3_OUTPUT_REPLACE : VBMP3_OUTPUT_NOREPLACE);
    if (decoder.DecoderBeginWavOutputEx(job.instance, job.destination.c_str()) == 0)
        return refuse(kDecodeError);
    job.total = info.TotalLength;
    job.shared = std::make_shared<DecodeShared>();
    job.thread = std::thread(DecodeOnThread, job.instance, job.total, job.shared, wake);
    job.phase = DecodeJob::Phase::Decoding;
    return DecodeStart::Started;
}

}  // namespace

// The MP3 batch with up to `jobs` decodes at once, each on its own thread and decoder
// instance, while the main thread keeps pumping. What the user sees stays as in a run of
// one file at a time (see EncodeSeveralAtOnce); a file that the decoder refuses to open
// or to write stops the batch as there, after the decodes already running have finished.
void TFmMain::DecodeSeveralAtOnce(int jobs) {
    Calls().DecoderStartup();
    const std::size_t count = Mp3FileList ? Mp3FileList->size() : 0;
    prog_main->SetPosition(0);
    RunFiles run(Mp3FileList.get(), WavFileList.get(), false);
    std::deque<DecodeJob> files;  // in list order
    std::size_t next = 0;
    bool stopping = false;
    const DecodeJob* shown = nullptr;
    std::string detail;  // the running files' names, as the status line has them
    struct ClearDetail {
        TFmMain& form;
        ~ClearDetail() { form.SetStatusDetail(""); }
    } clearDetail{*this};

    // Every decode's thread posts here; the message only wakes the wait below.
    struct Wake {
        platform::HWnd hwnd =
            platform::AllocateHWnd([](std::uint32_t, platform::WParam,
                                      platform::LParam) -> platform::LResult { return 0; });
        ~Wake() { platform::DeallocateHWnd(hwnd); }
    } wake;
    // However the batch ends, every running decode is abandoned (its unfinished output
    // removed) and every thread and instance given back.
    struct Running {
        std::deque<DecodeJob>& files;
        ~Running() {
            for (DecodeJob& job : files) {
                if (job.shared && !job.shared->done.load()) job.shared->abort.store(true);
            }
            for (DecodeJob& job : files) job.Finish();
        }
    } running{files};

    auto show = [&](const DecodeJob& job) {
        if (shown != &job) {
            shown = &job;
            lbl_track->SetCaption(Counter(job.index, count));
            lbl_filename2->SetCaption(platform::FileNamePart(job.source));
            prog_main->SetPosition(0);
            Repaint();
        }
        if (job.phase != DecodeJob::Phase::Ready && job.total > 0 && job.shared) {
            const std::int32_t percent = Percent(job.shared->position.load(), job.total);
            if (percent != prog_main->Position()) {
                prog_main->SetPosition(percent);
                // The end of a file is seen before the view moves on.
                if (job.phase != DecodeJob::Phase::Decoding) Repaint();
            }
        }
    };

    for (;;) {
        if (AbortRequested()) return;  // Running abandons what runs

        // Decodes that have ended pause; pauses that are over are judged.
        const auto now = std::chrono::steady_clock::now();
        int decoding = 0;
        for (DecodeJob& job : files) {
            if (job.phase == DecodeJob::Phase::Decoding && job.shared->done.load()) {
                job.Finish();
                job.result = job.shared->result.load();
                job.phase = DecodeJob::Phase::Pausing;
                job.pauseEnd = PauseEnd(WaitSetting);
            }
            if (job.phase == DecodeJob::Phase::Pausing && job.pauseEnd <= now) {
                job.phase = DecodeJob::Phase::Ended;
                job.outcome = Outcome::Failed;
                if (job.result == VBMP3_RESULT_COMPLETE) {
                    job.outcome = Outcome::Converted;
                } else if (!job.replace && job.result == VBMP3_RESULT_WRITE_ERROR &&
                           platform::EntryExists(job.destination)) {
                    job.outcome = Outcome::Taken;
                }
            }
            decoding += job.phase == DecodeJob::Phase::Decoding;
        }

        // What ended is dealt with in list order.
        while (!files.empty() && files.front().phase == DecodeJob::Phase::Ended) {
            DecodeJob& job = files.front();
            show(job);
            const std::string reason =
                job.outcome == Outcome::Failed ? DecodeResultText(job.result) : "";
            if (DealWithEnded(*this, run, job, reason, stopping)) {
                job.phase = DecodeJob::Phase::Ready;  // the destination was taken: anew
                job.shared.reset();
                break;
            }
            if (shown == &job) shown = nullptr;
            files.pop_front();
        }
        if (AbortRequested()) return;

        // A file asked about anew starts again when a decode is free.
        for (DecodeJob& job : files) {
            if (job.phase != DecodeJob::Phase::Ready) continue;
            if (stopping || StopRequested() || decoding >= jobs) break;
            job.converted = platform::StampOf(job.source);
            if (StartDecode(job, wake.hwnd) == DecodeStart::Refused) {
                stopping = true;
                break;
            }
            ++decoding;
        }

        // The next files of the list are shown, asked about and started.
        while (!stopping && !StopRequested() && Mp3FileList && next < Mp3FileList->size() &&
               decoding < jobs) {
            DecodeJob job;
            job.index = next;
            job.source = (*Mp3FileList)[job.index];
            job.destination = DestinationFor(*this, job.source, ".wav");
            bool waits = false;
            const Next clear = ClearQueuedFile(*this, run, job, !files.empty(), count, waits);
            if (waits) break;
            ++next;
            if (files.empty()) shown = nullptr;
            if (clear == Next::Stop) stopping = true;
            if (clear != Next::Convert) continue;
            if (AbortRequested()) return;
            job.converted = platform::StampOf(job.source);
            Repaint();  // the counter and the name are on screen before the decode
            if (StartDecode(job, wake.hwnd) == DecodeStart::Refused) {
                stopping = true;
                break;
            }
            files.push_back(std::move(job));
            ++decoding;
        }
        if (stopping || StopRequested()) {
            std::erase_if(
                files, [](const DecodeJob& job) { return job.phase == DecodeJob::Phase::Ready; });
            shown = nullptr;
        }
        if (files.empty()) {
            if (stopping || StopRequested() || !Mp3FileList || next >= Mp3FileList->size()) return;
            continue;
        }
        show(files.front());
        if (std::string names = RunningNames(
                files,
                [](const DecodeJob& job) { return job.phase == DecodeJob::Phase::Decoding; });
            names != detail) {
            detail = std::move(names);
            SetStatusDetail(detail);
        }

        // Sleeps until a decode reports, or the first pause ends.
        Pump();
        std::chrono::milliseconds wait = kWaitSlice;
        const auto later = std::chrono::steady_clock::now();
        bool due = false;
        for (const DecodeJob& job : files) {
            if (job.phase == DecodeJob::Phase::Decoding && job.shared->done.load()) due = true;
            if (job.phase != DecodeJob::Phase::Pausing) continue;
            if (job.pauseEnd <= later) {
                due = true;
            } else {
                wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(
                                          job.pauseEnd - later));
            }
        }
        if (!due && wait.count() > 0) Application().WaitForWork(wait);
    }
}

}  // namespace app
