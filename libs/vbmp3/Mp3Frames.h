// Mp3Frames: what the library reads from MPEG audio frame headers itself, without
// libmpg123: the size of a frame, the smallest size a frame of the same kind can have,
// the frame count that a LAME/Xing info frame claims, and the length of leading ID3v2
// tags. Pure functions over bytes.
#ifndef TOVANEK_LIBS_VBMP3_MP3FRAMES_H
#define TOVANEK_LIBS_VBMP3_MP3FRAMES_H

#include <cstddef>
#include <cstdint>
#include <optional>

namespace mp3frames {

struct FrameHeader {
    int version = 0;  // 10 = MPEG-1, 20 = MPEG-2, 25 = MPEG-2.5
    int layer = 0;    // 1 to 3
    int sampleRate = 0;
    int channels = 0;
    int bytes = 0;  // the whole frame; 0 for free format (no bit rate in the header)
    int samples = 0;
    int minBytes = 0;  // the smallest frame of this version, layer and rate

    // Same version, layer and sample rate: frames that can follow each other in one stream.
    bool SameStream(const FrameHeader& other) const {
        return version == other.version && layer == other.layer && sampleRate == other.sampleRate;
    }
};

// The header starting at p (4 bytes), if it is a valid MPEG audio frame header.
std::optional<FrameHeader> ParseHeader(const uint8_t* p);

// The frame count of a LAME/Xing info frame at the start of frame (a layer III frame of
// `header`, `size` bytes available), when it has one.
std::optional<uint32_t> InfoFrameCount(const uint8_t* frame, size_t size,
                                       const FrameHeader& header);

// The bytes taken by the ID3v2 tag at the start of p (`size` bytes available, at least
// 10 are needed), 0 when p does not start with one.
int64_t Id3v2Length(const uint8_t* p, size_t size);

}  // namespace mp3frames

#endif
