// libFuzzer target for libvbmp3's open-and-decode path: the bytes become an .mp3 file that
// is opened, probed and decoded to a WAV file through the C interface, as the program
// does it. Checks what the interface promises for any input.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "libs/vbmp3/vbmp3.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

namespace fs = std::filesystem;

// Both the input and the output live in this folder, so counting its entries shows what the
// decoder left behind.
const fs::path& Folder() {
    return fuzz_support::RunFolder("vbmp3-fuzz");
}

// Counts every entry, files and folders alike; the checks expect exactly one, the in.mp3 written
// on each run.
size_t Entries() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(Folder())) ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path mp3 = Folder() / "in.mp3";
    const fs::path wav = Folder() / "out.wav";
    {
        // The inner scope closes the stream, so the whole input is on disk before the decoder
        // opens it; a failed write skips the input.
        std::ofstream out(mp3, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        if (!out) return 0;
    }
    DecoderStartup();
    Mp3StreamInfo info{};
    // A zero return means the input was refused. The checked fields must keep the zeros that
    // info{} gave them, WAV output must be refused too, and no file may be created.
    if (DecoderOpenInput(mp3.c_str(), &info) == 0) {
        FUZZ_CHECK(info.TotalLength == 0 && info.sampleRate == 0);
        FUZZ_CHECK(DecoderBeginWavOutput(wav.c_str()) == 0);
        FUZZ_CHECK(Entries() == 1);
        return 0;
    }
    FUZZ_CHECK(info.channels == 1 || info.channels == 2);
    FUZZ_CHECK(info.outputChannels == info.channels);
    FUZZ_CHECK(info.sampleRate >= 8000 && info.sampleRate <= 48000);
    FUZZ_CHECK(info.outputSampleRate == info.sampleRate);
    FUZZ_CHECK(info.fileBytes == int64_t(size));
    FUZZ_CHECK(0 <= info.audioStartBytes && info.audioStartBytes < info.audioEndBytes &&
               info.audioEndBytes <= info.fileBytes);
    FUZZ_CHECK(info.lengthUnitBytes >= 1);
    FUZZ_CHECK(info.TotalLength > 0 && info.TotalLength <= INT32_MAX / 100);
    // For example, audio from byte 1000 to 5000 with a unit of 400 gives a length of (5000 - 1000)
    // / 400 = 10.
    FUZZ_CHECK(info.TotalLength ==
               (info.audioEndBytes - info.audioStartBytes) / info.lengthUnitBytes);

    FUZZ_CHECK(DecoderBeginWavOutput(wav.c_str()) == 1);
    int32_t last = 0;
    bool going = true;
    for (int polls = 0; going; ++polls) {
        FUZZ_CHECK(polls < 1000000);
        // Starting at -1 makes a poll that leaves position unwritten fail the check below, since
        // last is never negative.
        int32_t position = -1;
        going = DecoderPoll(&position) != 0;
        FUZZ_CHECK(position >= last && position <= info.TotalLength);
        last = position;
    }
    const int32_t result = DecoderLastResult();
    FUZZ_CHECK(result == VBMP3_RESULT_COMPLETE || result == VBMP3_RESULT_DECODE_ERROR ||
               result == VBMP3_RESULT_TOO_LARGE || result == VBMP3_RESULT_NO_AUDIO);
    if (result == VBMP3_RESULT_COMPLETE) {
        FUZZ_CHECK(last == info.TotalLength);
        // For two output channels the bytes after the first 44 must be a multiple of 4.
        FUZZ_CHECK(fs::file_size(wav) > 44 &&
                   (fs::file_size(wav) - 44) % (2 * info.outputChannels) == 0);
        // Removed here so the count below holds; on the other results the decoder must have
        // removed the WAV itself.
        fs::remove(wav);
    }
    FUZZ_CHECK(Entries() == 1);  // no WAV file, no temporary file left
    DecoderCloseInput();
    return 0;
}
