// ConsoleWriter on Windows: the text (UTF-8) goes to a console through WriteConsoleW, so
// that it shows the same on every system whatever its code page, and to a pipe or a
// file as it is, in UTF-8. The writes block until done: a stalled pipe reader holds the
// program here (Windows offers no writing without a wait on an anonymous pipe handle
// shared with others).
#include "framework/console/ConsoleWriter.h"

#include <io.h>
#include <windows.h>

#include <string>

namespace framework::console {

namespace {

HANDLE HandleOf(int fd) {
    if (fd < 0) return INVALID_HANDLE_VALUE;
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

std::wstring Wide(const std::string& text) {
    if (text.empty()) return {};
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

}  // namespace

ConsoleWriter::ConsoleWriter(int fd) : fd_(fd) {}

ConsoleWriter::~ConsoleWriter() = default;

bool ConsoleWriter::WriteSome(const std::string& text, std::size_t& done) {
    const HANDLE handle = HandleOf(fd_);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return false;
    DWORD mode = 0;
    if (::GetConsoleMode(handle, &mode)) {
        const std::wstring wide = Wide(text.substr(done));
        std::size_t sent = 0;
        while (sent < wide.size()) {
            DWORD n = 0;
            if (!::WriteConsoleW(handle, wide.data() + sent, static_cast<DWORD>(wide.size() - sent),
                                 &n, nullptr) ||
                n == 0)
                return false;
            sent += n;
        }
        done = text.size();
        return true;
    }
    while (done < text.size()) {
        DWORD n = 0;
        if (!::WriteFile(handle, text.data() + done, static_cast<DWORD>(text.size() - done), &n,
                         nullptr) ||
            n == 0)
            return false;
        done += n;
    }
    return true;
}

bool ConsoleWriter::WaitWritable() {
    return true;
}

bool ConsoleWriter::WriteAll(const std::string& text) {
    std::size_t done = 0;
    return WriteSome(text, done);
}

bool ConsoleWriter::WriteIfReady(const std::string& text) {
    return WriteAll(text);
}

bool WriteAllToConsole(int fd, const std::string& text) {
    ConsoleWriter writer(fd);
    return writer.WriteAll(text);
}

}  // namespace framework::console
