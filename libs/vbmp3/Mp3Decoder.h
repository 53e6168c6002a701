// Mp3Decoder: the state behind the library's operations on one instance: one input, the
// options, the output mode, one WAV output at a time and the outcome of the last output.
// Decoders share nothing that changes.
//
// Not thread-safe by itself: the C entry points serialise the calls on each instance with
// a mutex of its own.
#ifndef TOVANEK_LIBS_VBMP3_MP3DECODER_H
#define TOVANEK_LIBS_VBMP3_MP3DECODER_H

#include <mpg123.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "libs/vbmp3/Mp3Frames.h"
#include "libs/vbmp3/Mp3InputFile.h"
#include "libs/vbmp3/WavFileWriter.h"
#include "libs/vbmp3/vbmp3.h"

class Mp3Decoder {
  public:
    Mp3Decoder();
    ~Mp3Decoder();
    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;

    // The operations of vbmp3.h, with the same meaning.
    void Reset();
    bool Open(const char* path, Mp3StreamInfo* info);
    bool SetOptions(const DecoderOptionBlock& options);
    bool SetWavOutputMode(int32_t mode);
    void Close();
    bool BeginWavOutput(const char* path);
    bool Poll(int32_t* position);
    int32_t LastResult() const { return lastResult_; }

  private:
    struct HandleDeleter {
        void operator()(mpg123_handle* h) const { mpg123_delete(h); }
    };
    using Handle = std::unique_ptr<mpg123_handle, HandleDeleter>;

    // A handle reading input_ from its start that may put out only 16-bit samples at
    // rate (0: any rate) with the given mpg123 channel flags; forceRate resamples.
    // With ignoreInfo_ the LAME/Xing info frame is not believed.
    Handle OpenHandle(long rate, int channelFlags, bool forceRate);
    // Looks at the info frame before libmpg123 does: a frame count that the file cannot
    // hold (each frame takes at least the smallest frame's bytes) sets ignoreInfo_; a
    // count it can hold sets countFromInfo_.
    void CheckInfoFrame();
    // Fills the source fields of info_ and checks that real frames decode.
    bool Probe();
    // Opens the decoding handle for the output format in info_.
    bool OpenDecoding();
    void EndOutput(int32_t result);
    // The end of the decodable data, or a resync that failed: complete when any audio was
    // written, else a decode without audio.
    void EndOfAudio();
    // Writes the samples of one decoded frame, holding back frames of another kind than
    // the stream's until enough of them follow each other.
    void TakeFrame(const unsigned char* audio, size_t bytes);
    void Write(const unsigned char* audio, size_t bytes);
    // After libmpg123 gave up a resync: moves the input to the next run of frames of this
    // stream, when there is one further on. False when nothing decodable follows.
    bool SkipToNextFrames();
    // The WAV data bytes the output will need, when the info frame tells; -1 otherwise.
    int64_t ExpectedDataBytes() const;
    int32_t CurrentPosition() const;

    DecoderOptionBlock options_;
    outfiles::Placement placement_ = outfiles::Placement::Replace;  // the output mode
    std::string path_;
    std::unique_ptr<Mp3InputFile> input_;
    Handle handle_;
    Mp3StreamInfo info_;
    int unitShift_ = 0;
    bool consumed_ = false;  // the decoding handle has been used by an output
    bool ignoreInfo_ = false;
    bool countFromInfo_ = false;
    mp3frames::FrameHeader firstStream_;  // version, layer and rate of the first audio frame
    mp3frames::FrameHeader stream_;       // ... of the frames being decoded
    int64_t lastSkip_ = -1;               // where SkipToNextFrames last moved the input
    int64_t dataBytes_ = 0;               // sample bytes written by the current output
    std::vector<unsigned char> held_;     // samples of frames of another kind, not yet written
    int heldFrames_ = 0;
    int32_t refusal_ = VBMP3_RESULT_NONE;  // an output refused before writing ends so
    WavFileWriter writer_;
    bool outputActive_ = false;
    int32_t lastResult_ = VBMP3_RESULT_NONE;
    int32_t lastPosition_ = 0;
};

#endif
