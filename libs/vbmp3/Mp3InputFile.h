// Mp3InputFile: the bytes of an MP3 file that hold audio, read through a 64 KiB buffer.
//
// Trailing ID3v1, APEv2 and Lyrics3v2 tags are cut off, so the decoder never takes tag
// bytes for audio frames (a tag may hold anything, including bytes that look like a frame
// header). Leading ID3v2 tags are left to libmpg123, which skips them; their end is known
// here as AudioStart. Used by one thread at a time (the one that drives the decoder).
#ifndef TOVANEK_LIBS_VBMP3_MP3INPUTFILE_H
#define TOVANEK_LIBS_VBMP3_MP3INPUTFILE_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "libs/vbmp3/Mp3Frames.h"

class Mp3InputFile {
  public:
    Mp3InputFile() = default;
    ~Mp3InputFile();
    Mp3InputFile(const Mp3InputFile&) = delete;
    Mp3InputFile& operator=(const Mp3InputFile&) = delete;

    // Opens a regular file; false when it cannot be opened or is not a regular file. A
    // FIFO or device is refused without waiting for a writer.
    bool Open(const std::string& path);

    // Like POSIX read/lseek over the audio part [0, AudioEnd()). Read returns -1 on an
    // I/O error; Seek returns -1 for a position outside the audio part.
    ssize_t Read(void* dst, size_t count);
    off_t Seek(off_t offset, int whence);

    int64_t FileSize() const { return fileSize_; }
    // The audio part lies between the leading ID3v2 tags and the trailing tags.
    int64_t AudioStart() const { return audioStart_; }
    int64_t AudioEnd() const { return audioEnd_; }

    // The first frame header at or after AudioStart within the first 64 KiB, with its
    // offset and the frame count its info frame claims (if it has one).
    struct FirstFrame {
        int64_t offset = 0;
        mp3frames::FrameHeader header;
        std::optional<uint32_t> claimedFrames;
    };
    std::optional<FirstFrame> FindFirstFrame();
    // The most bytes that an info frame within the first 64 KiB claims for the stream
    // (frames claimed × the smallest frame of its kind), 0 when none claims any. Every
    // header there counts, also one that no frame follows: libmpg123 may start on it and
    // take its claim.
    int64_t LargestInfoClaimBytes();

    // The offset of the first of `run` frames back to back, each of the same stream as
    // `like`, at or after `from`; nullopt when the audio part has none. Free-format frames
    // (no size in the header) are not found.
    std::optional<int64_t> FindFrameRun(int64_t from, const mp3frames::FrameHeader& like, int run);
    // The position of the next byte handed out by Read.
    int64_t Position() const { return position_; }

  private:
    bool ReadAt(int64_t offset, void* dst, size_t count);
    int64_t FindAudioEnd();
    int64_t FindAudioStart();

    int fd_ = -1;
    int64_t fileSize_ = 0;
    int64_t audioStart_ = 0;
    int64_t audioEnd_ = 0;
    int64_t position_ = 0;
    std::vector<unsigned char> buffer_;
    int64_t bufferStart_ = 0;
    size_t bufferLength_ = 0;
};

#endif
