#include "framework/console/ConsoleWriter.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "framework/StopSignals.h"

namespace framework::console {

namespace {

bool StopNow() {
    return RequestedStop() == StopLevel::Now;
}

}  // namespace

ConsoleWriter::ConsoleWriter(int fd) : fd_(fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return;
    if (!S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode) && !S_ISSOCK(st.st_mode)) return;
    if (!S_ISSOCK(st.st_mode)) {
        // A new open of the same pipe or terminal is a description of its own, so
        // O_NONBLOCK is ours alone: the shell and the other programs on the same pipe
        // keep writing as they always have.
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        own_ = ::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
    // A socket (send with MSG_DONTWAIT would do, but nothing of ours writes to one), or
    // no /proc: look before each write, in pieces that a pipe takes whole.
    if (own_ < 0) poll_ = true;
}

ConsoleWriter::~ConsoleWriter() {
    if (own_ >= 0) ::close(own_);
}

bool ConsoleWriter::WriteSome(const std::string& text, std::size_t& done) {
    while (done < text.size()) {
        std::size_t size = text.size() - done;
        if (poll_) {
            pollfd out{fd_, POLLOUT, 0};
            if (::poll(&out, 1, 0) <= 0 || (out.revents & POLLOUT) == 0) return true;
            size = std::min<std::size_t>(size, PIPE_BUF);
        }
        const ssize_t n = ::write(own_ >= 0 ? own_ : fd_, text.data() + done, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool ConsoleWriter::WaitWritable() {
    for (;;) {
        if (StopNow()) return false;
        // Before any request the stop pipe wakes the wait; once one is in force it stays
        // readable, so the wait looks at the level a few times a second instead.
        const bool requested = RequestedStop() != StopLevel::None;
        pollfd fds[2] = {{fd_, POLLOUT, 0}, {StopWakeHandle(), POLLIN, 0}};
        const nfds_t count = !requested && fds[1].fd >= 0 ? 2 : 1;
        const int ready = ::poll(fds, count, requested || count == 1 ? 100 : -1);
        if (ready < 0 && errno != EINTR) return false;
        if (ready > 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) return true;
    }
}

bool ConsoleWriter::WriteAll(const std::string& text) {
    std::size_t done = 0;
    for (;;) {
        if (!WriteSome(text, done)) return false;
        if (done == text.size()) return true;
        if (!WaitWritable()) return false;
    }
}

bool ConsoleWriter::WriteIfReady(const std::string& text) {
    std::size_t done = 0;
    if (!WriteSome(text, done)) return false;
    if (done == 0) return text.empty();
    if (done == text.size()) return true;
    for (;;) {
        if (!WaitWritable()) return false;
        if (!WriteSome(text, done)) return false;
        if (done == text.size()) return true;
    }
}

bool WriteAllToConsole(int fd, const std::string& text) {
    ConsoleWriter writer(fd);
    return writer.WriteAll(text);
}

}  // namespace framework::console
