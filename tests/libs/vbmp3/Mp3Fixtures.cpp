/*
 * Builds test inputs for the vbmp3 tests: sine-tone PCM, MP3s from libmp3lame or the lame and
 * mpg123 command-line tools, ID3v2, ID3v1 and APE tags, and 16-bit PCM WAV files written and read
 * back. RunBatch drives the decoder's Decoder* calls on an MP3 into a WAV and records each polled
 * position. A typical path is MakeTone, then EncodeMp3 and WriteFile, then RunBatch, then ReadWav
 * and Correlation against the tone. TempDir gives each test a scratch folder that is removed on
 * destruction.
 */
#include "tests/libs/vbmp3/Mp3Fixtures.h"

#include <lame.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace vbmp3test {

namespace {

// Appends the low byte first. For example, v = 0x1234 with bytes = 2 appends 0x34, 0x12.
void PutLe(Bytes& b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        b.push_back(uint8_t(v >> (8 * i)));
    }
}

// Builds the value from the highest byte down. The caller must ensure that at + bytes is within b.
uint32_t GetLe(const Bytes& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = v << 8 | b[at + size_t(i)];
    }
    return v;
}

}  // namespace

// Channel 0 gets 440 Hz and every other channel 660 Hz, at amplitude 16000, interleaved per frame.
// The frame count is truncated: 0.5 s at 44100 Hz gives 22050 frames.
Pcm MakeTone(int rate, int channels, double seconds) {
    Pcm pcm;
    pcm.rate = rate;
    pcm.channels = channels;
    const size_t frames = size_t(seconds * rate);
    pcm.samples.resize(frames * size_t(channels));
    const double kPi = 3.14159265358979323846;
    for (size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            const double freq = c == 0 ? 440.0 : 660.0;
            pcm.samples[i * size_t(channels) + size_t(c)] =
                int16_t(std::lround(16000.0 * std::sin(2 * kPi * freq * double(i) / rate)));
        }
    }
    return pcm;
}

Bytes EncodeMp3(const Pcm& pcm, int kbps, bool infoFrame) {
    lame_t gf = lame_init();
    if (!gf) {
        throw std::runtime_error("lame_init");
    }
    // The && chain stops at the first failing setter, and ok then skips encoding, while lame_close
    // still runs.
    bool ok = lame_set_in_samplerate(gf, pcm.rate) == 0 &&
              lame_set_out_samplerate(gf, pcm.rate) == 0 &&
              lame_set_num_channels(gf, pcm.channels) == 0 && lame_set_brate(gf, kbps) == 0 &&
              lame_set_mode(gf, pcm.channels == 1 ? MONO : JOINT_STEREO) == 0 &&
              lame_set_bWriteVbrTag(gf, infoFrame ? 1 : 0) == 0 && lame_init_params(gf) == 0;
    Bytes out;
    // One 64 KiB output buffer is reused for every encode, flush and tag call.
    std::vector<unsigned char> chunk(1 << 16);
    const size_t frames = pcm.Frames();
    constexpr size_t kStep = 1152;
    for (size_t at = 0; ok && at < frames; at += kStep) {
        const int n = int(std::min(kStep, frames - at));
        const short* p = pcm.samples.data() + at * size_t(pcm.channels);
        // Stereo input goes in interleaved. Mono passes only the left buffer. The const_cast is
        // there because the interleaved call takes a non-const pointer.
        int got = pcm.channels == 2
                      ? lame_encode_buffer_interleaved(gf, const_cast<short*>(p), n, chunk.data(),
                                                       int(chunk.size()))
                      : lame_encode_buffer(gf, p, nullptr, n, chunk.data(), int(chunk.size()));
        ok = got >= 0;
        // A negative return is an error, so it appends nothing.
        out.insert(out.end(), chunk.begin(), chunk.begin() + std::max(got, 0));
    }
    int got = ok ? lame_encode_flush(gf, chunk.data(), int(chunk.size())) : -1;
    ok = got >= 0;
    out.insert(out.end(), chunk.begin(), chunk.begin() + std::max(got, 0));
    // With the tag enabled, libmp3lame starts the stream with a placeholder Info frame. The final
    // one is copied over it, and it is rejected if it is longer than the whole output.
    if (ok && infoFrame) {
        size_t tag = lame_get_lametag_frame(gf, chunk.data(), chunk.size());
        ok = tag > 0 && tag <= out.size();
        if (ok) {
            std::memcpy(out.data(), chunk.data(), tag);
        }
    }
    lame_close(gf);
    if (!ok) {
        throw std::runtime_error("libmp3lame failed");
    }
    return out;
}

// A nonzero exit returns empty bytes and leaves the scratch files behind. Paths are single-quoted
// for the shell.
Bytes EncodeWithLameCli(const Pcm& pcm, const std::string& options,
                        const std::filesystem::path& scratch) {
    const auto in = scratch / "lame-in.wav";
    const auto out = scratch / "lame-out.mp3";
    WriteFile(in, WavBytes(pcm));
    const std::string cmd =
        "lame --quiet " + options + " '" + in.string() + "' '" + out.string() + "'";
    if (std::system(cmd.c_str()) != 0) {
        return {};
    }
    Bytes mp3 = ReadFile(out);
    std::filesystem::remove(in);
    std::filesystem::remove(out);
    return mp3;
}

bool DecodeWithMpg123Cli(const std::filesystem::path& mp3, const std::filesystem::path& wav,
                         const std::string& options) {
    const std::string cmd =
        "mpg123 -q " + options + " -w '" + wav.string() + "' '" + mp3.string() + "' 2>/dev/null";
    return std::system(cmd.c_str()) == 0;
}

bool HaveMpg123Cli() {
    return std::system("mpg123 --version >/dev/null 2>&1") == 0;
}

// The same seed always yields the same bytes.
Bytes RandomBytes(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (auto& b : bytes) {
        b = uint8_t(random());
    }
    return bytes;
}

// bytes counts the whole tag. The 10-byte tag header and the 10-byte frame header are taken off
// the sizes: 1000 gives a body of 990 and a frame body of 980. The frame body is random bytes from
// seed 7.
Bytes Id3v2TagWithPicture(size_t bytes) {
    const size_t body = bytes - 10;
    const size_t frameBody = body - 10;
    Bytes tag = {'I', 'D', '3', 3, 0, 0};
    // The tag size is synchsafe, 7 bits per byte, high byte first.
    for (int shift = 21; shift >= 0; shift -= 7) {
        tag.push_back(uint8_t((body >> shift) & 0x7F));
    }
    tag.insert(tag.end(), {'A', 'P', 'I', 'C'});
    for (int shift = 24; shift >= 0; shift -= 8) {
        tag.push_back(uint8_t(frameBody >> shift));  // ID3v2.3 frame sizes are plain
    }
    tag.insert(tag.end(), {0, 0});
    const Bytes picture = RandomBytes(frameBody, 7);
    tag.insert(tag.end(), picture.begin(), picture.end());
    return tag;
}

Bytes Id3v2Tag() {
    // ID3v2.3 with one TIT2 frame and padding; sizes are synchsafe.
    Bytes frame = {'T', 'I', 'T', '2', 0, 0, 0, 6, 0, 0, 0, 'T', 'i', 't', 'l', 'e'};
    // 16 frame bytes plus 256 of padding gives 272, written synchsafe as 0, 0, 2, 16.
    const uint32_t size = uint32_t(frame.size()) + 256;
    Bytes tag = {'I', 'D', '3', 3, 0, 0};
    for (int shift = 21; shift >= 0; shift -= 7) {
        tag.push_back(uint8_t((size >> shift) & 0x7F));
    }
    tag.insert(tag.end(), frame.begin(), frame.end());
    tag.resize(tag.size() + 256, 0);
    return tag;
}

Bytes Id3v1Tag() {
    Bytes tag(128, 0);
    // "TAG" followed by the title "Song". The last byte is the genre.
    std::memcpy(tag.data(), "TAGSong", 7);
    tag[127] = 12;
    return tag;
}

// Lays out a header, one item and a footer. The value is 64 copies of a 4-byte frame header, 256
// bytes that look like MPEG audio.
Bytes ApeTag() {
    // One binary item whose value is a run of MPEG-1 layer III frame headers.
    Bytes item;
    Bytes value;
    for (int i = 0; i < 64; ++i) {
        value.insert(value.end(), {0xFF, 0xFB, 0x90, 0x64});
    }
    PutLe(item, uint32_t(value.size()), 4);
    // Item flags with bit 1 set, the binary type, before the NUL-terminated key.
    PutLe(item, 1u << 1, 4);  // binary item
    for (char c : std::string("Cover Art (Front)")) {
        item.push_back(uint8_t(c));
    }
    item.push_back(0);
    item.insert(item.end(), value.begin(), value.end());
    auto block = [&](bool header) {
        Bytes b = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
        PutLe(b, 2000, 4);
        // The size counts the item and the 32-byte footer but not the header.
        PutLe(b, uint32_t(item.size() + 32), 4);  // items and footer
        PutLe(b, 1, 4);
        // Bit 31 marks that the tag has a header. Bit 29 is set only in the header block itself.
        PutLe(b, 0x80000000u | (header ? 0x20000000u : 0u), 4);
        b.resize(b.size() + 8, 0);
        return b;
    };
    Bytes tag = block(true);
    tag.insert(tag.end(), item.begin(), item.end());
    Bytes footer = block(false);
    tag.insert(tag.end(), footer.begin(), footer.end());
    return tag;
}

// A 44-byte canonical header for 16-bit PCM. The RIFF size is the data size plus 36. For stereo at
// 44100 Hz the byte rate is 176400 and the block align is 4.
Bytes WavBytes(const Pcm& pcm) {
    Bytes b = {'R', 'I', 'F', 'F'};
    const uint32_t data = uint32_t(pcm.samples.size() * 2);
    PutLe(b, data + 36, 4);
    for (char c : std::string("WAVEfmt ")) {
        b.push_back(uint8_t(c));
    }
    PutLe(b, 16, 4);
    PutLe(b, 1, 2);
    PutLe(b, uint32_t(pcm.channels), 2);
    PutLe(b, uint32_t(pcm.rate), 4);
    PutLe(b, uint32_t(pcm.rate * pcm.channels * 2), 4);
    PutLe(b, uint32_t(pcm.channels * 2), 2);
    PutLe(b, 16, 2);
    for (char c : std::string("data")) {
        b.push_back(uint8_t(c));
    }
    PutLe(b, data, 4);
    for (int16_t s : pcm.samples) {
        PutLe(b, uint16_t(s), 2);
    }
    return b;
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    // Truncates any existing file. A failed open or write throws.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// An unopenable path yields empty bytes.
Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Wav ReadWav(const std::filesystem::path& path) {
    Wav wav;
    const Bytes b = ReadFile(path);
    // The RIFF size must equal the file size minus 8 exactly. Otherwise valid stays false.
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
        std::memcmp(b.data() + 8, "WAVE", 4) != 0 || GetLe(b, 4, 4) != b.size() - 8) {
        return wav;
    }
    bool haveFormat = false;
    // Walks chunks in order. A data chunk before any accepted fmt chunk is skipped.
    for (size_t at = 12; at + 8 <= b.size();) {
        const uint32_t size = GetLe(b, at + 4, 4);
        // A chunk claiming more bytes than remain ends the parse with valid false.
        if (at + 8 + size > b.size()) {
            return wav;
        }
        if (std::memcmp(b.data() + at, "fmt ", 4) == 0 && size >= 16) {
            wav.formatTag = int(GetLe(b, at + 8, 2));
            wav.pcm.channels = int(GetLe(b, at + 10, 2));
            wav.pcm.rate = int(GetLe(b, at + 12, 4));
            wav.bits = int(GetLe(b, at + 22, 2));
            const uint32_t byteRate = GetLe(b, at + 16, 4);
            const uint32_t align = GetLe(b, at + 20, 2);
            // The format is accepted only when it is consistent with 16-bit samples: block align
            // equals channels times 2, and byte rate equals rate times align.
            haveFormat = align == uint32_t(wav.pcm.channels * 2) &&
                         byteRate == uint32_t(wav.pcm.rate) * align;
        } else if (std::memcmp(b.data() + at, "data", 4) == 0 && haveFormat &&
                   at + 8 + size == b.size()) {
            wav.pcm.samples.resize(size / 2);
            for (size_t i = 0; i < size / 2; ++i) {
                wav.pcm.samples[i] = int16_t(GetLe(b, at + 8 + 2 * i, 2));
            }
            wav.valid = true;
            return wav;
        }
        // Odd-sized chunks carry a pad byte, so a size of 5 moves on by 14.
        at += 8 + size + (size & 1);
    }
    return wav;
}

// Normalised correlation of the first channel only, over the shorter length, from -1 to 1.
// Identical shapes give 1. Either input being silent gives 0.
double Correlation(const Pcm& a, const Pcm& b) {
    const size_t n = std::min(a.Frames(), b.Frames());
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; ++i) {
        const double x = a.samples[i * size_t(a.channels)];
        const double y = b.samples[i * size_t(b.channels)];
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

BatchRun RunBatch(const std::filesystem::path& mp3, const std::filesystem::path& wav) {
    BatchRun run;
    // Closing first drops any input left open by an earlier run.
    DecoderCloseInput();
    if (!DecoderOpenInput(mp3.c_str(), &run.info)) {
        return run;
    }
    // After the options are set, the input is closed and opened again, so that the open used for
    // decoding happens with them in place.
    const DecoderOptionBlock options{0, 0, 44100};
    DecoderSetOptions(&options);
    DecoderCloseInput();
    run.opened = DecoderOpenInput(mp3.c_str(), &run.info) != 0;
    if (!run.opened) {
        return run;
    }
    run.begun = DecoderBeginWavOutput(wav.c_str()) != 0;
    if (!run.begun) {
        return run;
    }
    int32_t position = 0;
    bool more = true;
    // A bound well above any fixture's need, so a decoder that spins fails the test
    // instead of hanging it.
    for (int guard = 0; more && guard < 1000000; ++guard) {
        more = DecoderPoll(&position) != 0;
        run.positions.push_back(position);
        if (run.info.TotalLength > 0) {
            // For example, position 500 of a TotalLength of 2000 gives 25.
            run.lastPercent = position * 100 / run.info.TotalLength;
        }
    }
    run.result = DecoderLastResult();
    return run;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vbmp3-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so the string holds the created path.
    if (!::mkdtemp(pattern.data())) {
        throw std::runtime_error("mkdtemp");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing.
    std::filesystem::remove_all(path_, ec);
}

// Sorted names, so tests can compare against a fixed list.
std::vector<std::string> TempDir::Entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace vbmp3test
