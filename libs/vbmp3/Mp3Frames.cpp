/*
 * Decodes a four-byte MPEG audio frame header into version, layer, sample rate, channels, frame
 * size, samples per frame and the smallest frame size of its kind. It also reads two things that
 * sit beside frames: the frame count in a Xing or Info tag of a layer III frame, and the length of
 * an ID3v2 tag. InfoFrameCount takes a FrameHeader from ParseHeader, because it needs the
 * side-information size that the header implies. The functions read only the bytes passed in and
 * keep no state.
 */
#include "libs/vbmp3/Mp3Frames.h"

#include <cstring>

namespace mp3frames {

namespace {

// Bit rates in kbit/s by [MPEG-1 or not][layer - 1][index]; index 0 is free format.
constexpr int kBitrates[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
};

constexpr int kRates[3] = {44100, 48000, 32000};

int FrameBytes(int version, int layer, int kbps, int rate, int padding) {
    const long bits = long(kbps) * 1000;
    if (layer == 1) {
        return int((12 * bits / rate + padding) * 4);
    }
    const long factor = (layer == 3 && version != 10) ? 72 : 144;
    return int(factor * bits / rate + padding);
}

// Bytes of layer III side information, which the info frame's tag follows.
int SideInfoBytes(const FrameHeader& h) {
    if (h.version == 10) {
        return h.channels == 1 ? 17 : 32;
    }
    return h.channels == 1 ? 9 : 17;
}

uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

}  // namespace

// Needs four readable bytes at p.
std::optional<FrameHeader> ParseHeader(const uint8_t* p) {
    const uint32_t h = Be32(p);
    // The top 11 bits must all be set to form the frame sync.
    if ((h & 0xFFE00000u) != 0xFFE00000u) {
        return std::nullopt;
    }
    const int versionBits = int(h >> 19) & 3;
    const int layerBits = int(h >> 17) & 3;
    const int bitrateIndex = int(h >> 12) & 15;
    const int rateIndex = int(h >> 10) & 3;
    // Refuses the reserved version, the reserved layer, bit-rate index 15 and the reserved rate
    // index.
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 15 || rateIndex == 3) {
        return std::nullopt;
    }
    FrameHeader f;
    // Version bits 3, 2 and 0 mean MPEG-1, MPEG-2 and MPEG-2.5, and layer bits 3, 2 and 1 mean
    // layers I, II and III. Rate index 0 thus gives 44100, 22050 or 11025 Hz.
    f.version = versionBits == 3 ? 10 : versionBits == 2 ? 20 : 25;
    f.layer = 4 - layerBits;
    f.sampleRate = kRates[rateIndex] / (f.version == 10 ? 1 : f.version == 20 ? 2 : 4);
    // Channel mode 3 is single channel, and every other mode carries two.
    f.channels = ((h >> 6) & 3) == 3 ? 1 : 2;
    const int lsf = f.version == 10 ? 0 : 1;
    const int padding = int(h >> 9) & 1;
    const int kbps = kBitrates[lsf][f.layer - 1][bitrateIndex];
    f.bytes = kbps == 0 ? 0 : FrameBytes(f.version, f.layer, kbps, f.sampleRate, padding);
    f.samples = f.layer == 1 ? 384 : (f.layer == 3 && f.version != 10) ? 576 : 1152;
    // Index 1 is the lowest real bit rate in its table, so this is the smallest frame the stream
    // can have.
    f.minBytes = FrameBytes(f.version, f.layer, kBitrates[lsf][f.layer - 1][1], f.sampleRate, 0);
    if (kbps == 0 && f.layer == 3) {
        // A free-format frame has no lower bound but its header and side information.
        f.minBytes = 4 + SideInfoBytes(f);
    }
    return f;
}

std::optional<uint32_t> InfoFrameCount(const uint8_t* frame, size_t size,
                                       const FrameHeader& header) {
    if (header.layer != 3) {
        return std::nullopt;
    }
    // The tag follows the 4-byte header and the side information, which puts it at offset 36 for
    // MPEG-1 stereo. The 12 bytes are the tag id, the flags and the frame count.
    const size_t tag = 4 + size_t(SideInfoBytes(header));
    if (size < tag + 12) {
        return std::nullopt;
    }
    if (std::memcmp(frame + tag, "Xing", 4) != 0 && std::memcmp(frame + tag, "Info", 4) != 0) {
        return std::nullopt;
    }
    const uint32_t flags = Be32(frame + tag + 4);
    // Flag bit 0 says the frame count field is present.
    if ((flags & 1) == 0) {
        return std::nullopt;
    }
    return Be32(frame + tag + 8);
}

int64_t Id3v2Length(const uint8_t* p, size_t size) {
    // The 10-byte header holds "ID3", version, revision, flags and four size bytes, and a version
    // or revision of 0xFF means it is not a tag.
    if (size < 10 || std::memcmp(p, "ID3", 3) != 0 || p[3] == 0xFF || p[4] == 0xFF) {
        return 0;
    }
    int64_t body = 0;
    // The size is synchsafe, with 7 bits per byte, so a set top bit means no tag. Bytes 00 00 02
    // 01 give 2*128+1 = 257, or 267 with the header.
    for (int i = 6; i < 10; ++i) {
        if (p[i] & 0x80) {
            return 0;
        }
        body = body << 7 | p[i];
    }
    // A version 4 tag with the footer flag set has a further 10-byte footer.
    const bool footer = p[3] >= 4 && (p[5] & 0x10) != 0;
    return 10 + body + (footer ? 10 : 0);
}

}  // namespace mp3frames
