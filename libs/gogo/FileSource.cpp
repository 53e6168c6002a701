/*
 * Reads a regular file through a 256 KiB block buffer and tracks the logical position apart from
 * the descriptor's. Read and Skip fail until Open succeeds; Open rejects empty files and allocates
 * the buffer. Read serves bytes from the buffer and refills it for small requests. When the rest
 * of a request is at least one block, it reads straight into the caller's memory. Skip moves
 * within the buffer when it can; otherwise it seeks the descriptor and empties the buffer.
 */
#include "libs/gogo/FileSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "libs/nativefile/NativeFile.h"

namespace gogo {

FileSource::~FileSource() {
    if (fd_ >= 0) {
        nativefile::Close(fd_);
    }
}

MPGE_STATUS FileSource::Open(const std::string& path) {
    int fd = -1;
    int64_t size = 0;
    switch (nativefile::OpenForReading(path, fd, size)) {
        case nativefile::OpenResult::CannotOpen:
            return GOGO_ERR_INPUT_OPEN;
        case nativefile::OpenResult::NotAFile:
            return GOGO_ERR_INPUT_NOT_FILE;
        case nativefile::OpenResult::Ok:
            break;
    }
    // The descriptor is closed here because fd_ is not set yet, so the destructor would not close
    // it.
    if (size == 0) {
        nativefile::Close(fd);
        return GOGO_ERR_INPUT_EMPTY;
    }
    buffer_ = std::make_unique<uint8_t[]>(kBlock);
    fd_ = fd;
    size_ = static_cast<uint64_t>(size);
    pos_ = 0;
    return GOGO_OK;
}

int64_t FileSource::Read(void* buffer, size_t size) {
    if (fd_ < 0) {
        return -1;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < size) {
        if (bufferBegin_ == bufferEnd_) {
            // Large requests bypass the buffer; small ones refill it.
            if (size - done >= kBlock) {
                int64_t n = nativefile::ReadSome(fd_, out + done, size - done);
                if (n < 0) {
                    // An interrupted read consumed nothing, so the loop simply retries it.
                    if (errno == EINTR) continue;
                    return -1;
                }
                // End of file ends the loop with a short count; for example, a 100-byte request
                // with 10 bytes left returns 10.
                if (n == 0) break;
                done += static_cast<size_t>(n);
                pos_ += static_cast<uint64_t>(n);
                continue;
            }
            int64_t n = nativefile::ReadSome(fd_, buffer_.get(), kBlock);
            if (n < 0) {
                if (errno == EINTR) continue;
                return -1;
            }
            if (n == 0) break;
            bufferBegin_ = 0;
            bufferEnd_ = static_cast<size_t>(n);
        }
        size_t take = std::min(size - done, bufferEnd_ - bufferBegin_);
        std::memcpy(out + done, buffer_.get() + bufferBegin_, take);
        bufferBegin_ += take;
        done += take;
        pos_ += take;
    }
    return static_cast<int64_t>(done);
}

bool FileSource::Skip(uint64_t count) {
    if (fd_ < 0) {
        return false;
    }
    // The remaining length is clamped at zero so the subtraction cannot wrap. For example, with
    // size 1000 and position 990, at most 10 bytes can be skipped.
    if (count > size_ - std::min(pos_, size_)) {
        return false;
    }
    size_t buffered = bufferEnd_ - bufferBegin_;
    // A skip that stays inside the buffered bytes only advances the buffer's start and needs no
    // system call.
    if (count <= buffered) {
        bufferBegin_ += static_cast<size_t>(count);
        pos_ += count;
        return true;
    }
    uint64_t target = pos_ + count;
    if (!nativefile::SeekTo(fd_, static_cast<int64_t>(target))) {
        return false;
    }
    // The buffered bytes no longer follow the new position, so the buffer is emptied and the next
    // Read refills it.
    bufferBegin_ = bufferEnd_ = 0;
    pos_ = target;
    return true;
}

}  // namespace gogo
