/*
 * Appended bytes collect in a 1 MiB buffer, which is written at offset flushed_ when it fills.
 * WriteAt flushes and then patches earlier bytes in place, and Commit flushes, syncs and hands the
 * descriptor to partfiles, which renames the temporary onto the destination. After a failed write,
 * failed_ makes every later write and Commit refuse. Discard, which Create and the destructor also
 * run, closes the descriptor and removes the temporary. failAfterBytes, shared by all outputs,
 * caps bytesToDisk_ to imitate a full disk.
 */
#include "libs/gogo/OutputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "libs/nativefile/NativeFile.h"
#include "libs/partfiles/PartFiles.h"

namespace gogo {

std::atomic<int64_t> OutputFile::failAfterBytes{-1};

OutputFile::~OutputFile() {
    Discard();
}

MPGE_STATUS OutputFile::Create(const std::string& destination, outfiles::Placement placement) {
    // Drops any earlier temporary, so one object never holds two.
    Discard();
    if (nativefile::IsFolder(destination)) {
        return GOGO_ERR_OUTPUT_IS_DIR;
    }
    const size_t nameStart = nativefile::NameStart(destination);
    std::string folder = destination.substr(0, nameStart);
    std::string name = destination.substr(nameStart);
    // With an empty name part there is nothing to name the temporary after.
    if (name.empty()) return GOGO_ERR_OUTPUT_IS_DIR;

    // Removes what a run killed while writing this destination left behind, then makes
    // the temporary file, locked from its first moment.
    std::string temp;
    const int fd = partfiles::Create(folder, name, temp);
    if (fd < 0) return GOGO_ERR_OUTPUT_DIR;
    fd_ = fd;
    tempPath_ = temp;
    destination_ = destination;
    placement_ = placement;
    buffer_ = std::make_unique<uint8_t[]>(kBufferSize);
    buffered_ = 0;
    position_ = flushed_ = bytesToDisk_ = 0;
    failed_ = false;
    return GOGO_OK;
}

bool OutputFile::WriteFully(const uint8_t* data, size_t size, uint64_t offset) {
    while (size > 0) {
        size_t chunk = size;
        int64_t limit = failAfterBytes.load(std::memory_order_relaxed);
        bool simulateFull = false;
        if (limit >= 0) {
            uint64_t room = bytesToDisk_ < static_cast<uint64_t>(limit)
                                ? static_cast<uint64_t>(limit) - bytesToDisk_
                                : 0;
            // With a limit of 100 and 90 bytes on disk, a 50-byte chunk shrinks to 10; the next
            // pass finds no room and fails with ENOSPC.
            if (room < chunk) {
                chunk = static_cast<size_t>(room);
                simulateFull = true;
            }
        }
        if (chunk == 0 && simulateFull) {
            errno = ENOSPC;
            return false;
        }
        int64_t n = nativefile::WriteAt(fd_, data, chunk, static_cast<int64_t>(offset));
        if (n < 0) {
            // An interrupted write is retried at the same offset.
            if (errno == EINTR) continue;
            return false;
        }
        // A write of zero bytes would loop forever, so it counts as a full disk.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
        bytesToDisk_ += static_cast<uint64_t>(n);
    }
    return true;
}

bool OutputFile::FlushBuffer() {
    if (buffered_ == 0) return true;
    if (!WriteFully(buffer_.get(), buffered_, flushed_)) {
        failed_ = true;
        return false;
    }
    flushed_ += buffered_;
    buffered_ = 0;
    return true;
}

bool OutputFile::Write(const void* data, size_t size) {
    if (fd_ < 0 || failed_) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        size_t take = std::min(size, kBufferSize - buffered_);
        std::memcpy(buffer_.get() + buffered_, bytes, take);
        buffered_ += take;
        position_ += take;
        bytes += take;
        size -= take;
        if (buffered_ == kBufferSize && !FlushBuffer()) return false;
    }
    return true;
}

bool OutputFile::WriteAt(uint64_t offset, const void* data, size_t size) {
    // Only bytes already appended may be overwritten. Flushing first matters because a later flush
    // of older buffered bytes would otherwise overwrite the patch.
    if (fd_ < 0 || failed_ || offset + size > position_) return false;
    if (!FlushBuffer()) return false;
    if (!WriteFully(static_cast<const uint8_t*>(data), size, offset)) {
        failed_ = true;
        return false;
    }
    return true;
}

bool OutputFile::Commit() {
    if (fd_ < 0 || failed_ || !FlushBuffer() || !nativefile::Sync(fd_)) {
        Discard();
        return false;
    }
    // fd_ is cleared before the handover, so a Discard on failure does not close the descriptor
    // again.
    const int fd = fd_;
    fd_ = -1;
    if (partfiles::PutInPlaceAndClose(fd, tempPath_, destination_, placement_) !=
        outfiles::Placed::Done) {
        Discard();
        return false;
    }
    // Forgetting the renamed temporary's path keeps the destructor's Discard from removing
    // anything.
    tempPath_.clear();
    outfiles::SyncFolderOf(destination_);
    buffer_.reset();
    return true;
}

void OutputFile::Discard() {
    if (fd_ >= 0) {
        nativefile::Close(fd_);
        fd_ = -1;
    }
    if (!tempPath_.empty()) {
        nativefile::Remove(tempPath_);
        tempPath_.clear();
    }
    buffer_.reset();
    buffered_ = 0;
}

}  // namespace gogo
