/*
 * Builds a 16-bit PCM WAV file in a temporary file beside the destination and moves it there only
 * once it is complete and synced. Begin reserves 44 zeroed header bytes at the front of the
 * buffer. Append counts and buffers samples, and Flush writes the buffer at fileOffset_ whenever
 * it fills. Finish writes the remainder, rewrites the header at offset 0 with the final sizes and
 * puts the file in place. failed_ stops all further writing after any failure, and Discard deletes
 * an unfinished temporary.
 */
#include "libs/vbmp3/WavFileWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "libs/nativefile/NativeFile.h"
#include "libs/partfiles/PartFiles.h"

namespace {

constexpr size_t kBufferBytes = 256 * 1024;
// The canonical header holds the RIFF chunk header, a 16-byte fmt chunk and the data chunk header.
constexpr size_t kHeaderBytes = 44;
// The RIFF size field (data size + 36) must fit in 32 bits.
constexpr int64_t kMaxDataBytes = 0xFFFFFFFFll - 36;

void PutLe16(unsigned char* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void PutLe32(unsigned char* p, uint32_t v) {
    PutLe16(p, v & 0xFFFF);
    PutLe16(p + 2, v >> 16);
}

// At 44100 Hz stereo, blockAlign is 4 bytes per sample frame and the byte rate is 176400. The RIFF
// size counts everything after its own 8 bytes: 44-8 = 36 plus the data.
void MakeHeader(unsigned char* h, int sampleRate, int channels, uint32_t dataBytes) {
    const uint32_t blockAlign = uint32_t(channels) * 2;
    std::memcpy(h, "RIFF", 4);
    PutLe32(h + 4, dataBytes + 36);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutLe32(h + 16, 16);
    PutLe16(h + 20, 1);  // PCM
    PutLe16(h + 22, uint32_t(channels));
    PutLe32(h + 24, uint32_t(sampleRate));
    PutLe32(h + 28, uint32_t(sampleRate) * blockAlign);
    PutLe16(h + 32, blockAlign);
    PutLe16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    PutLe32(h + 40, dataBytes);
}

// The folder of a path with its last separator ("" when it has none), and the name.
std::string FolderOf(const std::string& path) {
    return path.substr(0, nativefile::NameStart(path));
}

std::string NameOf(const std::string& path) {
    return path.substr(nativefile::NameStart(path));
}

}  // namespace

// Removes an unfinished temporary; after a successful Finish there is none.
WavFileWriter::~WavFileWriter() {
    Discard();
}

bool WavFileWriter::Begin(const std::string& destination, int sampleRate, int channels,
                          outfiles::Placement placement) {
    // Drops a temporary left by an earlier Begin on this writer.
    Discard();
    failed_ = false;
    const std::string folder = FolderOf(destination);
    const std::string name = NameOf(destination);
    // A destination ending in a separator has no name and is refused.
    if (name.empty()) {
        return false;
    }
    // Removes what a run killed while writing this destination left behind, then makes
    // the temporary file, locked from its first moment.
    fd_ = partfiles::Create(folder, name, temporary_);
    if (fd_ < 0) {
        temporary_.clear();
        return false;
    }
    destination_ = destination;
    placement_ = placement;
    sampleRate_ = sampleRate;
    channels_ = channels;
    buffer_.resize(kBufferBytes);
    bufferUsed_ = kHeaderBytes;  // the header is written with its sizes by Finish
    std::memset(buffer_.data(), 0, kHeaderBytes);
    dataBytes_ = 0;
    // The first Flush writes the zeroed placeholder at offset 0, so samples begin at byte 44.
    fileOffset_ = 0;
    return true;
}

bool WavFileWriter::WriteAll(const void* data, size_t bytes, int64_t offset) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (bytes > 0) {
        // Retries on EINTR, and treats a write of 0 bytes as a failure.
        int64_t put = nativefile::WriteAt(fd_, p, bytes, offset);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        p += put;
        offset += put;
        bytes -= size_t(put);
    }
    return true;
}

bool WavFileWriter::Flush() {
    if (bufferUsed_ == 0) {
        return true;
    }
    // On failure the buffer is kept and failed_ is set, so nothing more is written.
    if (!WriteAll(buffer_.data(), bufferUsed_, fileOffset_)) {
        failed_ = true;
        return false;
    }
    fileOffset_ += int64_t(bufferUsed_);
    bufferUsed_ = 0;
    return true;
}

bool WavFileWriter::Append(const void* data, size_t bytes) {
    if (fd_ < 0 || failed_) {
        return false;
    }
    // The limit is 4294967259 bytes, checked before anything is counted, so the header sizes never
    // wrap.
    if (dataBytes_ + int64_t(bytes) > kMaxDataBytes) {
        failed_ = true;
        return false;
    }
    dataBytes_ += int64_t(bytes);
    const auto* p = static_cast<const unsigned char*>(data);
    while (bytes > 0) {
        size_t n = std::min(bytes, buffer_.size() - bufferUsed_);
        std::memcpy(buffer_.data() + bufferUsed_, p, n);
        bufferUsed_ += n;
        p += n;
        bytes -= n;
        // Only a full buffer is flushed here; the rest waits for Finish.
        if (bufferUsed_ == buffer_.size() && !Flush()) {
            return false;
        }
    }
    return true;
}

// Writes out the buffer and the header with its sizes and syncs the temporary file. True
// when all of it is on disk.
bool WavFileWriter::WriteFinished() {
    unsigned char header[kHeaderBytes];
    // The cast is exact, since Append keeps dataBytes_ within kMaxDataBytes. The header is written
    // after the flush, and the sync comes before the rename in Finish.
    MakeHeader(header, sampleRate_, channels_, uint32_t(dataBytes_));
    return !failed_ && Flush() && WriteAll(header, kHeaderBytes, 0) && nativefile::Sync(fd_);
}

bool WavFileWriter::Finish() {
    if (fd_ < 0) {
        return false;
    }
    const bool written = WriteFinished();
    // fd_ is cleared first so that Discard and the destructor do not close it again. On a write
    // failure it is closed here, and otherwise it is handed to PutInPlaceAndClose.
    const int fd = fd_;
    fd_ = -1;
    if (!written) nativefile::Close(fd);
    if (!written || partfiles::PutInPlaceAndClose(fd, temporary_, destination_, placement_) !=
                        outfiles::Placed::Done) {
        // Any failure removes the temporary, so this writer leaves nothing at the destination.
        failed_ = true;
        nativefile::Remove(temporary_);
        temporary_.clear();
        return false;
    }
    temporary_.clear();
    // Syncs the destination's folder after the rename.
    outfiles::SyncFolderOf(destination_);
    return true;
}

// Both fd_ and temporary_ are cleared as they are released, so a second call does nothing more.
void WavFileWriter::Discard() {
    if (fd_ >= 0) {
        nativefile::Close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        nativefile::Remove(temporary_);
        temporary_.clear();
    }
    bufferUsed_ = 0;
}
