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
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/BatchCalls.h"
#include "app/UMain.h"
#include "framework/Application.h"
#include "libs/gogo/gogo.h"
#include "libs/vbmp3/vbmp3.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "platform/SameFile.h"
#include "platform/Text.h"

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

// The files of this run that a destination must never replace.
struct RunFiles {
    const TStringList* list = nullptr;   // the list of the running batch
    std::size_t index = 0;               // the source being converted
    const TStringList* other = nullptr;  // the other batch's list
    bool otherWaits = false;             // its sources are still to be converted
    // Outputs this batch has put in place, each with its source.
    std::vector<std::pair<std::string, std::string>> outputs;
};

// Whether `path` names the destination: by its spelling, or as the same file (`target`,
// the destination's stamp when it exists).
bool NamesFile(const std::string& path, const std::string& destination,
               const std::optional<platform::FileStamp>& target) {
    if (platform::IsSamePathName(path, destination)) return true;
    if (!target) return false;
    const std::optional<platform::FileStamp> other = platform::StampOf(path);
    return other && other->device == target->device && other->inode == target->inode;
}

// The notice for a destination that is a file of this run, or "" when it is none. A
// source still waiting counts by its name alone, as the conversions before it may make
// it; one already passed, and an output, only when the destination exists.
std::string RunFileNotice(const RunFiles& run, const std::string& source,
                          const std::string& destination, bool exists) {
    const std::string skipped = kNotConverted + source + kNotConvertedEnd;
    const std::optional<platform::FileStamp> target =
        exists ? platform::StampOf(destination) : std::nullopt;
    auto isSource = [&](const TStringList* list, std::size_t from, std::size_t to,
                        bool waits) -> std::string {
        if (!list || (!waits && !exists)) return "";
        for (std::size_t j = from; j < std::min(to, list->size()); ++j) {
            const std::string& other = (*list)[j];
            if (!NamesFile(other, destination, target)) continue;
            const std::string which =
                platform::IsSamePathName(other, destination)
                    ? ""
                    : platform::SystemText("（") + other + platform::SystemText("）");
            return destination + kIsASource + which + skipped;
        }
        return "";
    };
    std::string notice = isSource(run.list, run.index + 1, SIZE_MAX, true);
    if (notice.empty()) notice = isSource(run.list, 0, run.index, false);
    if (notice.empty()) notice = isSource(run.other, 0, SIZE_MAX, run.otherWaits);
    if (!notice.empty() || !exists) return notice;
    for (const auto& [output, from] : run.outputs) {
        if (NamesFile(output, destination, target))
            return destination + kIsAnOutput + from + kIsAnOutputEnd + skipped;
    }
    return "";
}

// Decides about the destination before any work: a file of the run is skipped with a
// notice, a free destination is converted into without replacing, an existing one only
// after the user has agreed, and only when it can be replaced. `replace` tells how the
// output is to be put in place.
Next ClearDestination(const RunFiles& run, const std::string& source,
                      const std::string& destination, bool& replace) {
    replace = false;
    const bool exists = platform::FindFirstName(destination).has_value();
    if (exists && platform::IsSameFile(source, destination)) {
        framework::ShowMessage(destination + kSameFile);
        return Next::Skip;
    }
    if (const std::string notice = RunFileNotice(run, source, destination, exists);
        !notice.empty()) {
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
}

void TFmMain::OnStopRequest(framework::StopLevel level) {
    if (level == framework::StopLevel::Now) {
        AbortConversion();
    } else if (level == framework::StopLevel::AfterCurrent) {
        stopRequested_ = true;
    }
}

void TFmMain::GogoTeaProgress(encoder::TGogoTea*, std::int32_t nowFrames, std::int32_t AllFrames) {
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
    if (!replace && status == GOGO_ERR_COMMIT && platform::FindFirstName(destination))
        return {Outcome::Taken, status};
    return {Outcome::Failed, status};
}

}  // namespace

void TFmMain::EncodeWavList() {
    GogoTea->SetBitrate(BitRateSetting);
    GogoTea->SetEncodeType(static_cast<encoder::TEncodeType>(EncodeTypeSetting & 0xFF));
    const std::size_t count = WavFileList ? WavFileList->size() : 0;
    RunFiles run;
    run.other = Mp3FileList.get();
    run.otherWaits = true;
    // The list is read anew on every pass: handlers run while the batch pumps.
    for (std::size_t i = 0; WavFileList && i < WavFileList->size(); ++i) {
        if (StopRequested()) return;
        const std::string source = (*WavFileList)[i];
        run.list = WavFileList.get();
        run.index = i;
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
        run.outputs.emplace_back(destination, source);
        if (chk_moto_del->Checked() && !DeleteConvertedSource(source, converted)) return;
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
    if (!replace && result == VBMP3_RESULT_WRITE_ERROR && platform::FindFirstName(destination))
        return std::pair{Outcome::Taken, result};
    return std::pair{Outcome::Failed, result};
}

}  // namespace

void TFmMain::DecodeMp3List() {
    Calls().DecoderStartup();
    const std::size_t count = Mp3FileList ? Mp3FileList->size() : 0;
    prog_main->SetPosition(0);
    RunFiles run;
    run.other = WavFileList.get();
    run.otherWaits = false;
    for (std::size_t i = 0; Mp3FileList && i < Mp3FileList->size(); ++i) {
        if (StopRequested()) return;
        const std::string source = (*Mp3FileList)[i];
        run.list = Mp3FileList.get();
        run.index = i;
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
        run.outputs.emplace_back(destination, source);
        if (chk_moto_del->Checked()) {
            Calls().DecoderCloseInput();
            if (!DeleteConvertedSource(source, converted)) return;
        }
    }
}

}  // namespace app
