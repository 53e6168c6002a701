/*
 * Gives a decoder buffered, positioned reads over an MP3 file whose trailing tags are cut off, and
 * searches the start of its audio for frames. Open measures the file, strips trailing tags to set
 * audioEnd_, then skips leading ID3v2 tags within that end to set audioStart_. Read and Seek work
 * in file offsets from 0 up to audioEnd_, so the leading tags are still handed out. The frame
 * searches read through ReadAt at explicit offsets and leave the position and buffer used by Read
 * untouched.
 */
#include "libs/vbmp3/Mp3InputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "libs/nativefile/NativeFile.h"

namespace {

// This is the size of Read's buffer, of the window scanned by FindFirstFrame and
// LargestInfoClaimBytes, and of the chunks in FindFrameRun.
constexpr size_t kBufferBytes = 64 * 1024;
constexpr int64_t kId3v1Bytes = 128;
constexpr int64_t kApeFooterBytes = 32;
constexpr int64_t kLyrics3FooterBytes = 15;  // six digits of size and "LYRICS200"

// APE tag fields are little-endian.
uint32_t ReadLe32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

Mp3InputFile::~Mp3InputFile() {
    if (fd_ >= 0) {
        nativefile::Close(fd_);
    }
}

// FindAudioEnd must run before FindAudioStart, which keeps the skipped tags within audioEnd_.
bool Mp3InputFile::Open(const std::string& path) {
    int fd = -1;
    int64_t size = 0;
    // Anything but a regular file (a FIFO, a device, a folder) is refused without waiting.
    if (nativefile::OpenForReading(path, fd, size) != nativefile::OpenResult::Ok) {
        return false;
    }
    fd_ = fd;
    fileSize_ = size;
    buffer_.resize(kBufferBytes);
    audioEnd_ = FindAudioEnd();
    audioStart_ = FindAudioStart();
    position_ = 0;
    // An empty buffer makes the first Read fill it.
    bufferLength_ = 0;
    return true;
}

// Loops over short reads and retries on EINTR. End of file or an error gives false, possibly after
// part of dst was filled.
bool Mp3InputFile::ReadAt(int64_t offset, void* dst, size_t count) {
    auto* out = static_cast<unsigned char*>(dst);
    while (count > 0) {
        int64_t got = nativefile::ReadAt(fd_, out, count, offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        out += got;
        offset += got;
        count -= size_t(got);
    }
    return true;
}

// Strips tags from the end, in any order, until none is left: ID3v1 ("TAG" + 125 bytes),
// APEv2 (32-byte footer "APETAGEX", with an optional 32-byte header before the items) and
// Lyrics3v2 ("LYRICSBEGIN" ... size in six digits, "LYRICS200").
int64_t Mp3InputFile::FindAudioEnd() {
    int64_t end = fileSize_;
    // Each pass takes one tag off the current end and starts over, so the kinds may come in any
    // order, and at most 8 tags are stripped.
    for (int guard = 0; guard < 8; ++guard) {
        // One 32-byte buffer serves all three footers.
        unsigned char tail[kApeFooterBytes];
        if (end >= kId3v1Bytes && ReadAt(end - kId3v1Bytes, tail, 3) &&
            std::memcmp(tail, "TAG", 3) == 0) {
            end -= kId3v1Bytes;
            continue;
        }
        if (end >= kApeFooterBytes && ReadAt(end - kApeFooterBytes, tail, kApeFooterBytes) &&
            std::memcmp(tail, "APETAGEX", 8) == 0) {
            // A size field of 1000 with the header flag (bit 31) set removes 1032 bytes. A size
            // smaller than a footer or beyond the current end is not believed, and the Lyrics3
            // check runs instead.
            int64_t size = ReadLe32(tail + 12);  // items and footer, without the header
            uint32_t flags = ReadLe32(tail + 20);
            if (flags & 0x80000000u) {
                size += kApeFooterBytes;
            }
            if (size >= kApeFooterBytes && size <= end) {
                end -= size;
                continue;
            }
        }
        if (end >= kLyrics3FooterBytes &&
            ReadAt(end - kLyrics3FooterBytes, tail, kLyrics3FooterBytes) &&
            std::memcmp(tail + 6, "LYRICS200", 9) == 0) {
            // The six digits count the bytes from "LYRICSBEGIN" up to the footer. For
            // "000120LYRICS200" ending at 10000, "LYRICSBEGIN" must sit at 10000-15-120 = 9865,
            // and any non-digit fails the match through digits.
            int64_t size = 0;
            bool digits = true;
            for (int i = 0; i < 6; ++i) {
                digits = digits && tail[i] >= '0' && tail[i] <= '9';
                size = size * 10 + (tail[i] - '0');
            }
            unsigned char begin[11];
            int64_t start = end - kLyrics3FooterBytes - size;
            if (digits && start >= 0 && ReadAt(start, begin, sizeof begin) &&
                std::memcmp(begin, "LYRICSBEGIN", sizeof begin) == 0) {
                end = start;
                continue;
            }
        }
        break;
    }
    return end;
}

// Skips ID3v2 tags (one after another, as some taggers leave them) from the start. A tag
// that claims to reach past the audio part is not believed.
int64_t Mp3InputFile::FindAudioStart() {
    int64_t start = 0;
    for (int guard = 0; guard < 8; ++guard) {
        uint8_t head[10];
        // Stops when a 10-byte header would not fit before audioEnd_.
        if (start + int64_t(sizeof head) > audioEnd_ || !ReadAt(start, head, sizeof head)) {
            break;
        }
        const int64_t length = mp3frames::Id3v2Length(head, sizeof head);
        if (length == 0) {
            break;
        }
        start += length;
    }
    // When the tags reach to audioEnd_ or past it, none of them is skipped: with audioEnd_ 5000
    // and a tag claiming 6000, the start is 0.
    return start < audioEnd_ ? start : 0;
}

std::optional<Mp3InputFile::FirstFrame> Mp3InputFile::FindFirstFrame() {
    // Only the first 64 KiB of the audio part are searched, with a header tried at every byte
    // offset.
    const int64_t available = std::min<int64_t>(int64_t(kBufferBytes), audioEnd_ - audioStart_);
    if (available < 4) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(available));
    if (!ReadAt(audioStart_, bytes.data(), bytes.size())) {
        return std::nullopt;
    }
    for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
        const auto header = mp3frames::ParseHeader(bytes.data() + i);
        if (!header) {
            continue;
        }
        // A header counts when the next frame follows it, or when it is the last frame.
        const size_t next = i + size_t(header->bytes);
        // Inside the buffer, the next header must parse and belong to the same stream. Past the
        // buffer it cannot be checked, so the header counts only when its frame ends at or past
        // audioEnd_. A free-format header (size 0) is taken without a follower.
        if (header->bytes > 0 && next + 4 <= bytes.size()) {
            const auto following = mp3frames::ParseHeader(bytes.data() + next);
            if (!following || !following->SameStream(*header)) {
                continue;
            }
        } else if (header->bytes > 0 && audioStart_ + int64_t(next) < audioEnd_) {
            continue;
        }
        FirstFrame first;
        first.offset = audioStart_ + int64_t(i);
        first.header = *header;
        // The info tag is read from the bytes left in the buffer after the header.
        first.claimedFrames =
            mp3frames::InfoFrameCount(bytes.data() + i, bytes.size() - i, *header);
        return first;
    }
    return std::nullopt;
}

int64_t Mp3InputFile::LargestInfoClaimBytes() {
    const int64_t available = std::min<int64_t>(int64_t(kBufferBytes), audioEnd_ - audioStart_);
    if (available < 4) {
        return 0;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(available));
    if (!ReadAt(audioStart_, bytes.data(), bytes.size())) {
        return 0;
    }
    int64_t largest = 0;
    // Unlike FindFirstFrame, no following frame is required here.
    for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
        const auto header = mp3frames::ParseHeader(bytes.data() + i);
        if (!header) {
            continue;
        }
        const auto claimed = mp3frames::InfoFrameCount(bytes.data() + i, bytes.size() - i, *header);
        if (claimed) {
            // For 10000 claimed frames of MPEG-1 layer III at 44100 Hz, whose smallest frame is
            // 144*32000/44100 = 104 bytes, this gives 1,040,000. The product is taken in 64 bits.
            largest = std::max(largest, int64_t(*claimed) * header->minBytes);
        }
    }
    return largest;
}

std::optional<int64_t> Mp3InputFile::FindFrameRun(int64_t from, const mp3frames::FrameHeader& like,
                                                  int run) {
    // Checks that run-1 further frames follow the one at `at`, each with a size and of like's
    // stream, and that the last ends within the audio part. With run at 1 or less, only the first
    // frame's end is checked.
    auto runAt = [&](int64_t at, const mp3frames::FrameHeader& first) {
        int64_t next = at + first.bytes;
        for (int k = 1; k < run; ++k) {
            uint8_t head[4];
            if (next + 4 > audioEnd_ || !ReadAt(next, head, sizeof head)) {
                return false;
            }
            const auto header = mp3frames::ParseHeader(head);
            if (!header || header->bytes == 0 || !header->SameStream(like)) {
                return false;
            }
            next += header->bytes;
        }
        return next <= audioEnd_;
    };
    std::vector<uint8_t> chunk(kBufferBytes);
    // A negative from is taken as 0. Because at least 4 bytes remain on each pass, n is at least 4
    // and every step moves forward.
    for (int64_t at = std::max<int64_t>(from, 0); at + 4 <= audioEnd_;) {
        const size_t n = size_t(std::min<int64_t>(int64_t(chunk.size()), audioEnd_ - at));
        if (!ReadAt(at, chunk.data(), n)) {
            return std::nullopt;
        }
        for (size_t i = 0; i + 4 <= n; ++i) {
            // Skips bytes that cannot start a sync word before parsing.
            if (chunk[i] != 0xFF) {
                continue;
            }
            const auto header = mp3frames::ParseHeader(chunk.data() + i);
            if (header && header->bytes > 0 && header->SameStream(like) &&
                runAt(at + int64_t(i), *header)) {
                return at + int64_t(i);
            }
        }
        // The last 3 bytes are read again at the start of the next chunk.
        at += int64_t(n) - 3;  // a header may straddle two chunks
    }
    return std::nullopt;
}

ssize_t Mp3InputFile::Read(void* dst, size_t count) {
    auto* out = static_cast<unsigned char*>(dst);
    size_t done = 0;
    while (done < count && position_ < audioEnd_) {
        // Refills when the position lies outside the buffered window, as after a Seek or once the
        // window is used up. The new window starts at position_ and ends no later than audioEnd_.
        if (position_ < bufferStart_ || position_ >= bufferStart_ + int64_t(bufferLength_)) {
            size_t want = size_t(std::min<int64_t>(int64_t(buffer_.size()), audioEnd_ - position_));
            ssize_t got;
            do {
                got = nativefile::ReadAt(fd_, buffer_.data(), want, position_);
            } while (got < 0 && errno == EINTR);
            // Returns the bytes already copied, and -1 only when none were.
            if (got < 0) {
                bufferLength_ = 0;
                return done > 0 ? ssize_t(done) : -1;
            }
            if (got == 0) {
                break;  // the file shrank under us: end of data
            }
            bufferStart_ = position_;
            bufferLength_ = size_t(got);
        }
        size_t offset = size_t(position_ - bufferStart_);
        size_t n = std::min(count - done, bufferLength_ - offset);
        std::memcpy(out + done, buffer_.data() + offset, n);
        done += n;
        position_ += int64_t(n);
    }
    return ssize_t(done);
}

off_t Mp3InputFile::Seek(off_t offset, int whence) {
    // SEEK_END counts from audioEnd_, not from the file size: Seek(-10, SEEK_END) with audioEnd_
    // 5000 gives 4990.
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? position_ : audioEnd_;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) {
        errno = EINVAL;
        return -1;
    }
    int64_t target = base + offset;
    // A target equal to audioEnd_ is allowed, and Read then returns 0. The buffer is kept, since
    // Read checks its window.
    if (target < 0 || target > audioEnd_) {
        errno = EINVAL;
        return -1;
    }
    position_ = target;
    return off_t(position_);
}
