/*
 * Drives one MP3 encode through a fixed order of calls. SetConfigure records settings while the
 * encoder is Configuring and remembers the first bad one. DetectConfigure then opens the input,
 * checks the RIFF tags, sets up LAME, creates the output and writes its header, and moves to
 * Ready. Each ProcessFrame call reads and encodes one block, later flushes LAME, and at the end
 * has Finish patch the headers and commit the file. Fail and ReleaseEncode discard the output, and
 * Close returns the encoder to Configuring with its settings kept.
 */
#include "libs/gogo/GogoEncoder.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <mutex>

#include "libs/gogo/LameCopies.h"
#include "libs/gogo/SampleConverter.h"
#include "libs/gogo/WavReader.h"

// EncodeBlock hands 16-bit PCM bytes to LAME as shorts without swapping them, which only reads
// right when the host's byte order matches WAV's.
static_assert(std::endian::native == std::endian::little,
              "the PCM and RIFF code assumes a little-endian host");

namespace gogo {
namespace {

// Kbit/s rates of MPEG-1, which LAME uses for output rates of 32000 Hz and up.
constexpr int kMpeg1Rates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
// Kbit/s rates of MPEG-2, which also serve MPEG-2.5 below 16000 Hz.
constexpr int kMpeg2Rates[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
constexpr int kMpegSampleRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
// 64 << 20 is 67108864 bytes, the largest tag block that SetConfigure copies.
constexpr uint64_t kMaxTagBytes = 64ull << 20;

// A message sink that drops everything; it is installed as LAME's error, debug and message
// callback, so LAME prints nothing.
void Quiet(const char*, va_list) {}

// LAME fills tables of the whole process while it sets an encoder up (its logarithm table,
// the quantizer's power tables), each time with the same values. Set-ups take turns, so
// that two of them never write those tables at once; an encode running meanwhile reads
// them while they are written again, and finds the values they already held.
std::mutex g_lameSetUpLock;

// Creates a LAME context under the set-up lock, so that it never fills the shared tables while
// another set-up writes them.
lame_global_flags* NewLame(const LameApi& api) {
    std::lock_guard<std::mutex> hold(g_lameSetUpLock);
    return api.init();
}

// lame_init_params is the other step that writes those tables, so it takes the same lock.
int InitParams(const LameApi& api, lame_global_flags* gf) {
    std::lock_guard<std::mutex> hold(g_lameSetUpLock);
    return api.init_params(gf);
}

// An exact match only: 44100 passes and 44000 does not, and SetUpLame then asks LAME which rate it
// would resample to.
bool IsMpegSampleRate(int rate) {
    return std::find(std::begin(kMpegSampleRates), std::end(kMpegSampleRates), rate) !=
           std::end(kMpegSampleRates);
}

// The highest kbit/s rate LAME encodes for this output sample rate: MPEG-1, MPEG-2, and
// MPEG-2.5, where LAME stops at 64.
int HighestBitRate(int outRate) {
    // For example, 22050 Hz gives 160 and 11025 Hz gives 64.
    return outRate >= 32000 ? 320 : outRate >= 16000 ? 160 : 64;
}

// A rate of some MPEG version's table above what this stream's version carries becomes
// that version's highest rate, as the lame command does; every other rate stays as given.
int UsableBitRate(int kbps, int outRate) {
    // For example, 320 at an output of 22050 Hz is in the MPEG-1 table and becomes min(320, 160) =
    // 160. A rate of 100 is in no table and stays 100, which IsLegalBitRate then rejects.
    const bool inSomeTable =
        std::find(std::begin(kMpeg1Rates), std::end(kMpeg1Rates), kbps) != std::end(kMpeg1Rates) ||
        std::find(std::begin(kMpeg2Rates), std::end(kMpeg2Rates), kbps) != std::end(kMpeg2Rates);
    return inSomeTable ? std::min(kbps, HighestBitRate(outRate)) : kbps;
}

// Kbit/s rates of the MPEG version that LAME uses for this output sample rate.
bool IsLegalBitRate(int kbps, int outRate) {
    // For example, 144 at 44100 Hz is refused here because only the MPEG-1 table counts.
    if (outRate >= 32000) {
        return std::find(std::begin(kMpeg1Rates), std::end(kMpeg1Rates), kbps) !=
               std::end(kMpeg1Rates);
    }
    // MPEG-2.5 shares MPEG-2's table, but LAME encodes at most 64 kbit/s there.
    if (outRate < 16000 && kbps > 64) return false;
    // For example, 80 at 24000 Hz is accepted, while 80 at 12000 Hz is refused by the limit above.
    return std::find(std::begin(kMpeg2Rates), std::end(kMpeg2Rates), kbps) != std::end(kMpeg2Rates);
}

bool IsBool(intptr_t v) {
    return v == 0 || v == 1;
}

// Write the low byte first, the RIFF byte order, whatever the host.
void PutLe16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// One or more complete RIFF chunks; the last pad byte may be missing.
bool IsChunkSequence(const std::vector<uint8_t>& block) {
    // pos and end are 64-bit, so pos + 8 + len cannot wrap even for a length field of 0xFFFFFFFF.
    // Such a length simply runs past the block and is refused.
    uint64_t pos = 0;
    const uint64_t size = block.size();
    // An empty block holds no chunk and is refused.
    if (size == 0) return false;
    while (pos < size) {
        if (size - pos < 8) return false;
        uint32_t len = static_cast<uint32_t>(block[pos + 4]) |
                       static_cast<uint32_t>(block[pos + 5]) << 8 |
                       static_cast<uint32_t>(block[pos + 6]) << 16 |
                       static_cast<uint32_t>(block[pos + 7]) << 24;
        uint64_t end = pos + 8 + len;
        if (end > size) return false;
        // The pad byte after an odd length is skipped only when bytes remain. A 9-byte block whose
        // chunk length is 1 ends exactly at 9 and passes, and a 10-byte block pads to 10 and also
        // passes.
        if ((len & 1u) != 0 && end < size) ++end;
        pos = end;
    }
    return true;
}

}  // namespace

GogoEncoder::GogoEncoder() = default;
// Releases LAME and the input, and discards any output that was not committed.
GogoEncoder::~GogoEncoder() {
    ReleaseEncode();
}

// Accepted only while Configuring, before DetectConfigure succeeds or after Close. Each call
// returns its own status and also feeds settingError_.
MPGE_STATUS GogoEncoder::SetConfigure(int32_t code, intptr_t value1, intptr_t value2) {
    if (state_ != State::Configuring) return GOGO_ERR_BUSY;
    MPGE_STATUS status = GOGO_OK;
    // Takes 0 or 1 only; any other value leaves the target unchanged and marks the call bad.
    auto flag = [&](bool& target) {
        if (IsBool(value1)) {
            target = value1 == 1;
        } else {
            status = GOGO_ERR_BAD_VALUE;
        }
    };
    // Copies value1 bytes from the address in value2, so the caller's buffer need not outlive the
    // call. The length must be 1 to 64 MiB and the address non-zero.
    auto block = [&](std::vector<uint8_t>& target) {
        if (value1 <= 0 || static_cast<uint64_t>(value1) > kMaxTagBytes || value2 == 0) {
            status = GOGO_ERR_BAD_VALUE;
            return;
        }
        const auto* data = reinterpret_cast<const uint8_t*>(value2);
        target.assign(data, data + value1);
    };
    // These codes are still checked as flags but change nothing.
    bool ignored = false;
    switch (code) {
        case MC_INPUTFILE:
            // The file path must be non-empty. It is copied into inputPath_, and the file is
            // opened only by DetectConfigure.
            if (value1 == MC_INPDEV_FILE && value2 != 0 &&
                *reinterpret_cast<const char*>(value2) != '\0') {
                inputKind_ = InputKind::File;
                inputPath_ = reinterpret_cast<const char*>(value2);
            } else if (value1 == MC_INPDEV_MEMORY && value2 != 0) {
                // Copies the caller's record, so it need not stay alive. Only its proc pointer is
                // used later.
                MPGE_MEMORY_INPUT rec;
                std::memcpy(&rec, reinterpret_cast<const void*>(value2), sizeof rec);
                bool bitsOk = rec.bits_per_sample == 8 || rec.bits_per_sample == 16 ||
                              rec.bits_per_sample == 24 || rec.bits_per_sample == 32;
                // A total_length of -1 means the length is unknown. Then ReadBlock reads until
                // proc reports the end, and MC_GETFRAMES reports -1.
                if (rec.proc == nullptr || !bitsOk || rec.channels < 1 || rec.channels > 2 ||
                    rec.samples_per_second < 1000 || rec.samples_per_second > 384000 ||
                    rec.total_length < -1) {
                    status = GOGO_ERR_BAD_VALUE;
                } else {
                    inputKind_ = InputKind::Memory;
                    memory_ = rec;
                }
            } else {
                status = GOGO_ERR_BAD_VALUE;
            }
            break;
        // The path is copied, and the replace choice is handed to output_.Create when
        // DetectConfigure runs.
        case MC_OUTPUTFILE:
            if ((value1 == MC_OUTPUT_REPLACE || value1 == MC_OUTPUT_NOREPLACE) && value2 != 0 &&
                *reinterpret_cast<const char*>(value2) != '\0') {
                outputPath_ = reinterpret_cast<const char*>(value2);
                placement_ = value1 == MC_OUTPUT_NOREPLACE ? outfiles::Placement::NoReplace
                                                           : outfiles::Placement::Replace;
            } else {
                status = GOGO_ERR_BAD_VALUE;
            }
            break;
        case MC_ENCODEMODE:
            // SetUpLame maps 0 to mono, 1 to stereo, 2 to joint stereo, 3 to joint stereo with
            // forced mid/side, and 4 to dual channel. A mono input is always encoded as mono.
            if (value1 >= 0 && value1 <= 4) {
                channelMode_ = static_cast<int>(value1);
            } else {
                status = GOGO_ERR_BAD_VALUE;
            }
            break;
        // The value is clamped to int rather than cut, so a huge 64-bit value becomes INT_MAX and
        // fails later instead of wrapping to a small legal rate.
        case MC_BITRATE:
            // Judged against the stream's MPEG version by DetectConfigure.
            bitRate_ = static_cast<int>(std::clamp<intptr_t>(value1, INT_MIN, INT_MAX));
            break;
        case MC_USEPSY:
            flag(usePsy_);
            break;
        case MC_USELPF16:
            flag(useLpf16_);
            break;
        case MC_USEMMX:
            flag(useMmx_);
            break;
        case MC_USE3DNOW:
            flag(use3dNow_);
            break;
        case MC_USEKNI:
            flag(useSse_);
            break;
        case MC_USEE3DNOW:
        case MC_USESPC1:
        case MC_USESPC2:
            flag(ignored);
            break;
        // A later call replaces the earlier block. For MP3 output the block is written before the
        // audio; for RIFF output it goes into an "id3 " chunk after the data.
        case MC_ADDTAG:
            block(id3_);
            break;
        case MC_EMPHASIS:
            // Accepts 0, 1 or 3, passed on unchanged to LAME's emphasis setting.
            if (value1 == 0 || value1 == 1 || value1 == 3) {
                emphasis_ = static_cast<int>(value1);
            } else {
                status = GOGO_ERR_BAD_VALUE;
            }
            break;
        // Once set, nothing here turns VBR off again; vbrLevel_ goes to LAME's VBR quality.
        case MC_VBR:
            if (value1 >= 0 && value1 <= 9) {
                useVbr_ = true;
                vbrLevel_ = static_cast<int>(value1);
            } else {
                status = GOGO_ERR_BAD_VALUE;
            }
            break;
        // Accepted and ignored; the processor features come from the MMX, 3DNow and SSE flags
        // instead.
        case MC_CPU:
            break;
        case MC_OUTSTREAM:
            // 0 writes a bare MP3, 1 a RIFF WAVE with fmt and fact chunks, and 2 a RIFF "RMP3"
            // file.
            if (value1 >= 0 && value1 <= 2) {
                outFormat_ = static_cast<int>(value1);
            } else {
                status = GOGO_ERR_BAD_VALUE;
            }
            break;
        // Each call adds one block. CheckTags checks the blocks, and Finish writes them, only for
        // RIFF output.
        case MC_RIFFTAG: {
            std::vector<uint8_t> tag;
            block(tag);
            if (status == GOGO_OK) riffTags_.push_back(std::move(tag));
            break;
        }
        // Stored without checks here; SetUpLame judges the pair only when VBR is on.
        case MC_VBRBITRATE:
            vbrRangeSet_ = true;
            vbrMin_ = static_cast<int>(std::clamp<intptr_t>(value1, INT_MIN, INT_MAX));
            vbrMax_ = static_cast<int>(std::clamp<intptr_t>(value2, INT_MIN, INT_MAX));
            break;
        case MC_ENHANCEDFILTER:
            // Percentages of the Nyquist frequency, with 0 <= low <= high <= 100 and high > 0. For
            // example, low 80 and high 100 are accepted.
            if (value1 >= 0 && value2 <= 100 && value1 <= value2 && value2 > 0) {
                extFilterSet_ = true;
                extLow_ = static_cast<int>(value1);
                extHigh_ = static_cast<int>(value2);
            } else {
                status = GOGO_ERR_BAD_VALUE;
            }
            break;
        // The values are checked but not stored.
        case MC_MSTHRESHOLD:
            if (value1 < 0 || value1 > 100 || value2 < 0 || value2 > 100) {
                status = GOGO_ERR_BAD_VALUE;
            }
            break;
        default:
            status = GOGO_ERR_UNKNOWN_CODE;
            break;
    }
    // Only the first failure is kept, and later good calls do not clear it. Close does not reset
    // it either, so DetectConfigure keeps refusing until a new GogoEncoder replaces this one.
    if (status != GOGO_OK && settingError_ == GOGO_OK) settingError_ = status;
    return status;
}

// Answers MC_GETFRAMES only. It copies the int32 frame count, which is -1 when the input length is
// unknown.
MPGE_STATUS GogoEncoder::GetConfigure(int32_t code, void* out) const {
    if (code != MC_GETFRAMES) return GOGO_ERR_UNKNOWN_CODE;
    if (out == nullptr) return GOGO_ERR_BAD_VALUE;
    // The count exists only after DetectConfigure, and Close sets it back to 0.
    if (state_ == State::Configuring) return GOGO_ERR_NOT_READY;
    std::memcpy(out, &allFrames_, sizeof allFrames_);
    return GOGO_OK;
}

// Each step runs only if the ones before it succeeded. On any failure the state stays Configuring,
// so the caller may change settings and try again.
MPGE_STATUS GogoEncoder::DetectConfigure() {
    if (state_ != State::Configuring) return GOGO_ERR_BUSY;
    if (settingError_ != GOGO_OK) return settingError_;
    if (inputKind_ == InputKind::None) return GOGO_ERR_NO_INPUT;
    if (outputPath_.empty()) return GOGO_ERR_NO_OUTPUT;
    MPGE_STATUS status = OpenInput();
    if (status == GOGO_OK) status = CheckTags();
    if (status == GOGO_OK) status = SetUpLame();
    if (status == GOGO_OK) status = output_.Create(outputPath_, placement_);
    if (status == GOGO_OK) status = WriteHeader();
    if (status != GOGO_OK) {
        // Drops the half-made output and LAME context, so a failed set-up leaves no file behind.
        ReleaseEncode();
        return status;
    }
    // Counters are reset so that an encode after Close starts from zero.
    allFrames_ = ComputeAllFrames();
    steps_ = 0;
    framesRead_ = 0;
    inputEnded_ = false;
    flushed_ = false;
    finalStatus_ = GOGO_OK;
    state_ = State::Ready;
    return GOGO_OK;
}

MPGE_STATUS GogoEncoder::OpenInput() {
    if (inputKind_ == InputKind::Memory) {
        format_ = WavFormat{};
        format_.channels = static_cast<uint16_t>(memory_.channels);
        format_.sampleRate = static_cast<uint32_t>(memory_.samples_per_second);
        format_.bitsPerSample = static_cast<uint16_t>(memory_.bits_per_sample);
        // Bytes per frame of all channels; for example, 2 channels of 24 bits give 2 x 24 / 8 = 6.
        format_.blockAlign = static_cast<uint16_t>(format_.channels * format_.bitsPerSample / 8);
        format_.isFloat = false;
        lengthKnown_ = memory_.total_length >= 0;
        // total_length counts bytes. For example, 1000 bytes at 4 bytes per frame give 250 frames,
        // and a partial last frame is dropped.
        totalFrames_ =
            lengthKnown_ ? static_cast<uint64_t>(memory_.total_length) / format_.blockAlign : 0;
        return GOGO_OK;
    }
    // A fresh source per set-up, so a retry after a failure opens the file again.
    source_ = std::make_unique<FileSource>();
    MPGE_STATUS status = source_->Open(inputPath_);
    if (status != GOGO_OK) return status;
    WavReader reader(*source_);
    status = reader.ReadHeader();
    if (status != GOGO_OK) return status;
    format_ = reader.Format();
    lengthKnown_ = true;
    totalFrames_ = reader.FrameCount();
    // A WAV without a sample is no conversion: an MP3 of silence would stand for it.
    if (totalFrames_ == 0) return GOGO_ERR_NO_AUDIO;
    return GOGO_OK;
}

// A bare MP3 output has no place for RIFF chunks, so the tags go unchecked and are never written.
MPGE_STATUS GogoEncoder::CheckTags() const {
    if (outFormat_ == 0) return GOGO_OK;
    for (const auto& tag : riffTags_) {
        if (!IsChunkSequence(tag)) return GOGO_ERR_TAG;
    }
    return GOGO_OK;
}

// Picks the LAME build for the allowed processor features, settles the output sample rate and bit
// rates, configures LAME, and sizes the buffers for one block.
MPGE_STATUS GogoEncoder::SetUpLame() {
    const LameChoice choice = ChooseLame(useMmx_, use3dNow_, useSse_);
    api_ = choice.api;
    const int inRate = static_cast<int>(format_.sampleRate);
    outRate_ = inRate;
    if (!IsMpegSampleRate(inRate)) {
        // Let LAME pick the output rate it would resample to, then fix it explicitly.
        LamePtr probe(NewLame(*api_), LameDeleter{api_});
        if (!probe) return GOGO_ERR_OUT_OF_MEMORY;
        api_->set_errorf(probe.get(), Quiet);
        api_->set_debugf(probe.get(), Quiet);
        api_->set_msgf(probe.get(), Quiet);
        if (api_->set_num_channels(probe.get(), format_.channels) != 0 ||
            api_->set_in_samplerate(probe.get(), inRate) != 0) {
            return GOGO_ERR_LAME;
        }
        // The probe gets the same VBR or bit-rate choice, so LAME picks the rate it would pick for
        // the real encode.
        if (useVbr_) {
            api_->set_VBR(probe.get(), vbr_default);
            api_->set_VBR_q(probe.get(), vbrLevel_);
        } else if (bitRate_ > 0) {
            api_->set_brate(probe.get(), bitRate_);
        }
        if (InitParams(*api_, probe.get()) < 0) return GOGO_ERR_LAME;
        // Fixing this rate on the real context below keeps LAME from picking another one there.
        outRate_ = api_->get_out_samplerate(probe.get());
    }
    // Rates are adjusted before they are judged. For example, 256 at 22050 Hz becomes 160 and
    // passes, while 144 at 44100 Hz stays 144 and fails with GOGO_ERR_BITRATE.
    cbrKbps_ = UsableBitRate(bitRate_, outRate_);
    const int vbrMin = UsableBitRate(vbrMin_, outRate_);
    const int vbrMax = UsableBitRate(vbrMax_, outRate_);
    if (!useVbr_ && !IsLegalBitRate(cbrKbps_, outRate_)) return GOGO_ERR_BITRATE;
    if (useVbr_ && vbrRangeSet_ &&
        (!IsLegalBitRate(vbrMin, outRate_) || !IsLegalBitRate(vbrMax, outRate_) ||
         vbrMin > vbrMax)) {
        return GOGO_ERR_VBR_RANGE;
    }

    lame_ = LamePtr(NewLame(*api_), LameDeleter{api_});
    lame_global_flags* gf = lame_.get();
    if (gf == nullptr) return GOGO_ERR_OUT_OF_MEMORY;
    api_->set_errorf(gf, Quiet);
    api_->set_debugf(gf, Quiet);
    api_->set_msgf(gf, Quiet);

    // Joint stereo is the default, and channel mode 2 keeps it.
    MPEG_mode mode = JOINT_STEREO;
    bool forceMs = false;
    if (format_.channels == 1 || channelMode_ == 0) {
        mode = MONO;
    } else if (channelMode_ == 1) {
        mode = STEREO;
    } else if (channelMode_ == 3) {
        forceMs = true;
    } else if (channelMode_ == 4) {
        mode = DUAL_CHANNEL;
    }
    // Every setter must return 0. The first one that fails stops the chain, and the result is
    // reported after init_params.
    bool ok = api_->set_num_channels(gf, format_.channels) == 0 &&
              api_->set_in_samplerate(gf, inRate) == 0 &&
              api_->set_out_samplerate(gf, outRate_) == 0 && api_->set_mode(gf, mode) == 0 &&
              api_->set_force_ms(gf, forceMs ? 1 : 0) == 0 &&
              api_->set_findReplayGain(gf, 0) == 0 && api_->set_bWriteVbrTag(gf, 1) == 0 &&
              api_->set_emphasis(gf, emphasis_) == 0;
    // LAME writes no tags of its own; id3_ is placed by WriteHeader or Finish.
    api_->set_write_id3tag_automatic(gf, 0);
    if (ok && lengthKnown_) {
        // With the length known, LAME can fill its info frame with the true sample count.
        ok = api_->set_num_samples(gf, static_cast<unsigned long>(totalFrames_)) == 0;
    }
    // Quality 2 is LAME's slower, more careful search; without usePsy_, LAME's default quality
    // applies.
    if (ok && usePsy_) ok = api_->set_quality(gf, 2) == 0;
    if (ok && useVbr_) {
        ok = api_->set_VBR(gf, vbr_default) == 0 && api_->set_VBR_q(gf, vbrLevel_) == 0;
        if (ok && vbrRangeSet_) {
            ok = api_->set_VBR_min_bitrate_kbps(gf, vbrMin) == 0 &&
                 api_->set_VBR_max_bitrate_kbps(gf, vbrMax) == 0;
        }
    } else if (ok) {
        ok = api_->set_VBR(gf, vbr_off) == 0 && api_->set_brate(gf, cbrKbps_) == 0;
    }
    // For example, at 44100 Hz with low 80 and high 100, the Nyquist frequency is 22050. The
    // centre is 22050 x 180 / 200 = 19845 Hz and the width is 22050 x 20 / 100 = 4410 Hz.
    if (ok && extFilterSet_) {
        const double nyquist = outRate_ / 2.0;
        int centre = static_cast<int>(nyquist * (extLow_ + extHigh_) / 200.0);
        int width = static_cast<int>(nyquist * (extHigh_ - extLow_) / 100.0);
        ok = api_->set_lowpassfreq(gf, std::max(centre, 1)) == 0 &&
             api_->set_lowpasswidth(gf, std::max(width, 1)) == 0;
    } else if (ok && useLpf16_) {
        ok = api_->set_lowpassfreq(gf, 16000) == 0;
    }
    // LAME's assembly routines as far as the processor and the settings allow them; a LAME
    // built without assembly ignores these switches.
    api_->set_asm_optimizations(gf, MMX, choice.mmx ? 1 : 0);
    api_->set_asm_optimizations(gf, AMD_3DNOW, choice.amd3dNow ? 1 : 0);
    api_->set_asm_optimizations(gf, SSE, choice.sse ? 1 : 0);
    // Verifying after init_params catches settings that LAME adjusted silently. For example, a CBR
    // rate it changed fails with GOGO_ERR_BITRATE instead of being encoded at another rate.
    if (!ok || InitParams(*api_, gf) < 0) return GOGO_ERR_LAME;
    if (api_->get_out_samplerate(gf) != outRate_) return GOGO_ERR_LAME;
    if (!useVbr_ && api_->get_brate(gf) != cbrKbps_) return GOGO_ERR_BITRATE;

    // One block holds the input frames for one MP3 frame. When resampling, the count is scaled by
    // in/out and rounded up; for example, 1152 samples from 96000 Hz to 48000 Hz need 2304 input
    // frames.
    samplesPerFrame_ = api_->get_framesize(gf);
    if (samplesPerFrame_ <= 0) return GOGO_ERR_LAME;
    blockFrames_ = static_cast<size_t>(samplesPerFrame_);
    if (outRate_ != inRate) {
        blockFrames_ = static_cast<size_t>(
            std::ceil(static_cast<double>(samplesPerFrame_) * inRate / outRate_));
    }
    // The element count is the block's bytes divided by four and rounded up. The MP3 buffer below,
    // for a 1152-frame block, is 1440 + 7200 + 16384 = 25024 bytes.
    inBuffer_.assign((blockFrames_ * format_.blockAlign + 3) / 4, 0);
    left_.assign(blockFrames_, 0.0f);
    right_.assign(blockFrames_, 0.0f);
    // LAME's own bound for one call: 1.25 x samples + 7200; the flush needs a few frames more.
    mp3Buffer_.assign(blockFrames_ * 5 / 4 + 7200 + 16384, 0);
    return GOGO_OK;
}

// The header goes out before any audio, and dataStart_ marks where the first MP3 frame begins,
// where Finish later writes LAME's info frame.
MPGE_STATUS GogoEncoder::WriteHeader() {
    if (outFormat_ == 0) {
        // For a bare MP3, the ID3 block comes first and the audio follows it.
        if (!id3_.empty() && !output_.Write(id3_.data(), id3_.size())) return GOGO_ERR_OUTPUT_DIR;
        dataStart_ = output_.Position();
        return GOGO_OK;
    }
    std::vector<uint8_t> h;
    auto put = [&](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        h.insert(h.end(), b, b + n);
    };
    auto put16 = [&](uint32_t v) {
        uint8_t b[2];
        PutLe16(b, v);
        put(b, 2);
    };
    auto put32 = [&](uint32_t v) {
        uint8_t b[4];
        PutLe32(b, v);
        put(b, 4);
    };
    put("RIFF", 4);
    put32(0);  // patched by Finish
    if (outFormat_ == 1) {
        // One channel when the input is mono or the mode chosen is mono, otherwise two.
        const int channelsOut =
            api_->get_num_channels(lame_.get()) == 1 || api_->get_mode(lame_.get()) == MONO ? 1 : 2;
        const int kbps = useVbr_ ? 0 : cbrKbps_;
        const int lsf = outRate_ < 32000 ? 1 : 0;
        put("WAVE", 4);
        put("fmt ", 4);
        put32(30);
        put16(0x0055);  // MPEG Layer III
        put16(static_cast<uint32_t>(channelsOut));
        put32(static_cast<uint32_t>(outRate_));
        avgBytesOffset_ = h.size();
        // Average bytes per second is kbps x 1000 / 8, so 128 kbit/s gives 16000. For VBR it is 0
        // here, and Finish patches it.
        put32(static_cast<uint32_t>(kbps * 125));
        put16(1);   // block align
        put16(0);   // bits per sample
        put16(12);  // extra bytes
        put16(1);   // MPEGLAYER3_ID_MPEG
        put32(0);   // MPEGLAYER3_FLAG_PADDING_ISO
        // Bytes per frame: at 128 kbit/s and 44100 Hz, 144 x 128 x 1000 / 44100 = 417 after
        // integer division. Rates below 32000 Hz use 72.
        put16(static_cast<uint32_t>(kbps > 0 ? (lsf ? 72 : 144) * kbps * 1000 / outRate_ : 0));
        put16(1);  // frames per block
        put16(static_cast<uint32_t>(api_->get_encoder_delay(lame_.get())));
        put("fact", 4);
        put32(4);
        // The offsets of the fields Finish patches are kept, counted from the start of the file,
        // which is where the header is written.
        factOffset_ = h.size();
        put32(0);
    } else {
        put("RMP3", 4);
    }
    put("data", 4);
    dataSizeOffset_ = h.size();
    put32(0);
    if (!output_.Write(h.data(), h.size())) return GOGO_ERR_OUTPUT_DIR;
    dataStart_ = output_.Position();
    return GOGO_OK;
}

// Gives the MP3 frame count that MC_GETFRAMES reports and that ProcessFrame uses to keep one call
// per frame.
int32_t GogoEncoder::ComputeAllFrames() const {
    if (!lengthKnown_) return -1;
    const int inRate = static_cast<int>(format_.sampleRate);
    uint64_t samples = totalFrames_;
    if (inRate != outRate_) {
        // LAME's resampler delivers the input's length at the new rate to within a sample,
        // and at least the 16 input samples that its flush accounts for.
        const double ratio = static_cast<double>(outRate_) / inRate;
        // For example, 22050 input frames at a ratio of 48000 / 22050 give 48000 samples.
        samples = static_cast<uint64_t>(std::llround(static_cast<double>(totalFrames_) * ratio));
        samples = std::max<uint64_t>(samples, static_cast<uint64_t>(16.0 * ratio));
    }
    // LAME delays the stream by 576 samples and pads its end by at least 576 samples up to
    // a whole frame.
    const uint64_t spf = static_cast<uint64_t>(samplesPerFrame_);
    // For example, 44100 samples at 1152 per frame give (44100 + 1152 + 1151) / 1152 = 40 frames.
    uint64_t frames = (samples + 1152 + spf - 1) / spf;
    return frames > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(frames);
}

// Returns the frames read, 0 at the end of the input, or -1 on failure.
int64_t GogoEncoder::ReadBlock(size_t frames) {
    if (lengthKnown_) {
        // The request is cut to what remains: with 2000 frames in all and 1152 already read, a
        // block of 1152 reads 848.
        frames = static_cast<size_t>(std::min<uint64_t>(frames, totalFrames_ - framesRead_));
        if (frames == 0) return 0;
    }
    auto* bytes = reinterpret_cast<uint8_t*>(inBuffer_.data());
    const size_t want = frames * format_.blockAlign;
    if (inputKind_ == InputKind::Memory) {
        // proc must fill all want bytes: 0 means it did, 1 means the input ended, and anything
        // else is a failure.
        int32_t r = memory_.proc(bytes, static_cast<int32_t>(want));
        if (r == 1) return 0;
        if (r != 0) return -1;
        return static_cast<int64_t>(frames);
    }
    int64_t n = source_->Read(bytes, want);
    // The size was known at the set-up: a short read means the file shrank or failed.
    if (n < 0 || static_cast<size_t>(n) != want) return -1;
    return static_cast<int64_t>(frames);
}

// 16-bit samples go to LAME as they are. Every other width is converted to float planes first, and
// for mono the left plane is passed as both channels.
MPGE_STATUS GogoEncoder::EncodeBlock(size_t frames) {
    lame_global_flags* gf = lame_.get();
    const int n = static_cast<int>(frames);
    auto* mp3 = mp3Buffer_.data();
    const int room = static_cast<int>(mp3Buffer_.size());
    int out;
    if (format_.bitsPerSample == 16) {
        auto* pcm = reinterpret_cast<short*>(inBuffer_.data());
        out = format_.channels == 2 ? api_->encode_buffer_interleaved(gf, pcm, n, mp3, room)
                                    : api_->encode_buffer(gf, pcm, nullptr, n, mp3, room);
    } else {
        SampleConverter::ToPlanes(reinterpret_cast<const uint8_t*>(inBuffer_.data()), frames,
                                  format_, left_.data(), right_.data());
        out = api_->encode_buffer_float(
            gf, left_.data(), format_.channels == 2 ? right_.data() : left_.data(), n, mp3, room);
    }
    if (out < 0) return GOGO_ERR_ENCODE;
    if (out > 0 && !output_.Write(mp3, static_cast<size_t>(out))) return GOGO_ERR_WRITE;
    return GOGO_OK;
}

// One step per call. A block is read and encoded while input remains; then LAME is flushed, and
// then Finish runs. The call returns GOGO_OK while work remains and GOGO_END when done. After
// that, each call repeats the final status.
MPGE_STATUS GogoEncoder::ProcessFrame() {
    if (state_ == State::Finished) return finalStatus_;
    if (state_ == State::Configuring) return GOGO_ERR_NOT_READY;
    state_ = State::Running;
    ++steps_;
    if (!inputEnded_) {
        int64_t got = ReadBlock(blockFrames_);
        if (got < 0) return Fail(GOGO_ERR_READ);
        if (got > 0) {
            framesRead_ += static_cast<uint64_t>(got);
            MPGE_STATUS status = EncodeBlock(static_cast<size_t>(got));
            if (status != GOGO_OK) return Fail(status);
        }
        // With a known length, the end is seen as soon as the last frame is read, so the next call
        // flushes without another read.
        if (got == 0 || (lengthKnown_ && framesRead_ == totalFrames_)) inputEnded_ = true;
        // The flush waits for the next call, so each call does at most one block of encoding.
        if (got > 0) return GOGO_OK;
    }
    if (!flushed_) {
        int out =
            api_->encode_flush(lame_.get(), mp3Buffer_.data(), static_cast<int>(mp3Buffer_.size()));
        if (out < 0) return Fail(GOGO_ERR_ENCODE);
        if (out > 0 && !output_.Write(mp3Buffer_.data(), static_cast<size_t>(out))) {
            return Fail(GOGO_ERR_WRITE);
        }
        flushed_ = true;
        // Keep one call per frame: with 576-sample frames the flush alone is worth two.
        if (allFrames_ > 0 && steps_ < allFrames_) return GOGO_OK;
    }
    MPGE_STATUS status = Finish();
    if (status != GOGO_OK) return Fail(status);
    state_ = State::Finished;
    finalStatus_ = GOGO_END;
    return GOGO_END;
}

// Writes LAME's info frame over the first frame, completes the RIFF layout if any, and commits the
// file.
MPGE_STATUS GogoEncoder::Finish() {
    lame_global_flags* gf = lame_.get();
    // The LAME/Xing info frame goes back over the placeholder frame at the stream's start.
    std::vector<uint8_t> tag(4096);
    // get_lametag_frame reports a size larger than the buffer when the frame does not fit, and the
    // call is repeated with enough room.
    size_t tagSize = api_->get_lametag_frame(gf, tag.data(), tag.size());
    if (tagSize > tag.size()) {
        tag.resize(tagSize);
        tagSize = api_->get_lametag_frame(gf, tag.data(), tag.size());
    }
    if (tagSize > 0 && !output_.WriteAt(dataStart_, tag.data(), tagSize)) return GOGO_ERR_WRITE;

    if (outFormat_ != 0) {
        const uint64_t dataBytes = output_.Position() - dataStart_;
        // RIFF chunks must start on even offsets, so an odd data size gets a pad byte that the
        // data size does not count.
        if (dataBytes & 1u) {
            const uint8_t pad = 0;
            if (!output_.Write(&pad, 1)) return GOGO_ERR_WRITE;
        }
        auto writeChunk = [&](const char* id, const std::vector<uint8_t>& body) {
            uint8_t head[8];
            std::memcpy(head, id, 4);
            PutLe32(head + 4, static_cast<uint32_t>(body.size()));
            const uint8_t pad = 0;
            return output_.Write(head, 8) && output_.Write(body.data(), body.size()) &&
                   ((body.size() & 1u) == 0 || output_.Write(&pad, 1));
        };
        if (!id3_.empty() && !writeChunk("id3 ", id3_)) return GOGO_ERR_WRITE;
        for (const auto& block : riffTags_) {
            const uint8_t pad = 0;
            if (!output_.Write(block.data(), block.size())) return GOGO_ERR_WRITE;
            // Padding follows the file position, which keeps the next chunk even even when a
            // block's own last pad byte is missing.
            if ((output_.Position() & 1u) != 0 && !output_.Write(&pad, 1)) return GOGO_ERR_WRITE;
        }
        uint8_t v[4];
        // The RIFF size counts everything after its own 8-byte header, and it is capped at 32
        // bits.
        PutLe32(v, static_cast<uint32_t>(std::min<uint64_t>(output_.Position() - 8, UINT32_MAX)));
        if (!output_.WriteAt(4, v, 4)) return GOGO_ERR_WRITE;
        PutLe32(v, static_cast<uint32_t>(std::min<uint64_t>(dataBytes, UINT32_MAX)));
        if (!output_.WriteAt(dataSizeOffset_, v, 4)) return GOGO_ERR_WRITE;
        if (outFormat_ == 1) {
            uint64_t samples = framesRead_;
            const int inRate = static_cast<int>(format_.sampleRate);
            if (inRate != outRate_) {
                // The resampled length is estimated; for example, 22050 frames from 22050 Hz to
                // 48000 Hz give 48000.
                samples = static_cast<uint64_t>(static_cast<double>(samples) * outRate_ / inRate);
            }
            PutLe32(v, static_cast<uint32_t>(std::min<uint64_t>(samples, UINT32_MAX)));
            if (!output_.WriteAt(factOffset_, v, 4)) return GOGO_ERR_WRITE;
            if (useVbr_ && samples > 0) {
                // The real average for VBR: for example, 1000000 data bytes over 441000 samples at
                // 44100 Hz give 100000 bytes per second.
                PutLe32(v, static_cast<uint32_t>(dataBytes * static_cast<uint64_t>(outRate_) /
                                                 samples));
                if (!output_.WriteAt(avgBytesOffset_, v, 4)) return GOGO_ERR_WRITE;
            }
        }
    }
    // Fails with GOGO_ERR_COMMIT when output_.Commit reports failure.
    return output_.Commit() ? GOGO_OK : GOGO_ERR_COMMIT;
}

// Drops the output and ends the encode, so every later ProcessFrame returns this same status.
MPGE_STATUS GogoEncoder::Fail(MPGE_STATUS status) {
    output_.Discard();
    state_ = State::Finished;
    finalStatus_ = status;
    return status;
}

// Frees the resources of one encode but keeps the settings, so a later DetectConfigure can use
// them again.
void GogoEncoder::ReleaseEncode() {
    output_.Discard();
    lame_.reset();
    source_.reset();
    inBuffer_ = {};
    left_ = {};
    right_ = {};
    mp3Buffer_ = {};
}

// Ends any encode, finished or not, and allows new settings and another DetectConfigure.
// settingError_ and the other settings stay as they were.
void GogoEncoder::Close() {
    ReleaseEncode();
    state_ = State::Configuring;
    finalStatus_ = GOGO_OK;
    allFrames_ = 0;
}

}  // namespace gogo
