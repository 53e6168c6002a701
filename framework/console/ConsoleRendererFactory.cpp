#include "framework/console/ConsoleRendererFactory.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "framework/console/ConsoleRenderer.h"

namespace framework::console {

namespace {
std::string& NoticeStore() {
    static std::string notice;
    return notice;
}
}  // namespace

std::unique_ptr<Renderer> CreateConsoleRenderer(int&, char**) {
    ConsoleStreams streams;
#if defined(_WIN32)
    // The windowed program has no terminal of its own: it prints a line per file and
    // answers its questions itself.
    streams.inputIsTerminal = false;
    streams.outputIsTerminal = false;
#else
    streams.inputIsTerminal = ::isatty(STDIN_FILENO) == 1;
    streams.outputIsTerminal = ::isatty(STDOUT_FILENO) == 1;
#endif
    return std::make_unique<ConsoleRenderer>(streams);
}

void SetWindowNotice(std::string line) {
    NoticeStore() = std::move(line);
}

const std::string& WindowNotice() {
    static const std::string generic =
        "このウィンドウを開くにはグラフィカルな画面が必要です（ディスプレイを開けません）。";
    const std::string& notice = NoticeStore();
    return notice.empty() ? generic : notice;
}

}  // namespace framework::console
