/*
 * Presents forms on a terminal as one status line and asks message-box questions at a text prompt.
 * Shown forms are tracked in shown_. PropertyChanged and ShowForm only mark the state dirty_;
 * Flush, run from ProcessEvents, WaitForWork, Repaint, HideForm and the dialogs, then draws each
 * presentable form from its labels and progress bars. On a terminal the line is redrawn in place
 * and ended by FinishLine; otherwise each new set of labels is printed once as a line of its own.
 * Dialog text goes to the separate messages stream, and a requested stop is announced once per
 * level and answers any pending prompt.
 */
#include "framework/console/ConsoleRenderer.h"

#if !defined(_WIN32)
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>

#include "framework/Application.h"
#include "framework/Control.h"
#include "framework/Form.h"
#include "framework/console/ConsoleRendererFactory.h"
#include "framework/console/ConsoleText.h"
#include "framework/console/ConsoleWriter.h"
#include "platform/Messages.h"

namespace framework::console {

ConsoleRenderer::ConsoleRenderer(ConsoleStreams streams)
    : streams_(streams),
      output_(std::make_unique<ConsoleWriter>(streams.output)),
      messages_(std::make_unique<ConsoleWriter>(streams.messages)) {}

ConsoleRenderer::~ConsoleRenderer() {
    // Ends an open status line so that later output does not start on top of it.
    FinishLine();
}

// ---- Forms ----

bool ConsoleRenderer::Presentable(const TForm& form) {
    // Only forms made of display controls can be shown as text: one visible control of any other
    // type, such as a button or an edit, makes the whole form unpresentable. Hidden controls are
    // ignored.
    for (const TControl* control : form.Controls()) {
        if (!control->ShowingInForm()) continue;
        switch (control->Type()) {
            case ControlType::Label:
            case ControlType::ProgressBar:
            case ControlType::Panel:
            case ControlType::GroupBox:
            case ControlType::Image:
                break;
            default:
                return false;
        }
    }
    return true;
}

std::vector<std::string> ConsoleRenderer::LabelsOf(const TForm& form) {
    std::vector<const TControl*> labels;
    for (const TControl* control : form.Controls()) {
        if (control->Type() == ControlType::Label && control->ShowingInForm() &&
            !control->Caption().empty()) {
            labels.push_back(control);
        }
    }
    // Right-hand labels (a counter at the window's right edge) lead the line.
    std::stable_sort(labels.begin(), labels.end(), [](const TControl* a, const TControl* b) {
        // Ties on Left go from top to bottom, and stable_sort keeps control order for labels at
        // the same spot.
        return a->Left() != b->Left() ? a->Left() > b->Left() : a->Top() < b->Top();
    });
    std::vector<std::string> texts;
    for (const TControl* label : labels) texts.push_back(EscapeControls(label->Caption()));
    return texts;
}

std::vector<std::string> ConsoleRenderer::BarsOf(const TForm& form) {
    std::vector<std::string> bars;
    for (const TControl* control : form.Controls()) {
        if (control->Type() == ControlType::ProgressBar && control->ShowingInForm()) {
            // One text per visible bar, in control order.
            bars.push_back(ProgressBarText(control->Position(), control->Min(), control->Max()));
        }
    }
    return bars;
}

ConsoleRenderer::Shown* ConsoleRenderer::Find(const TForm& form) {
    for (Shown& s : shown_) {
        if (s.form == &form) return &s;
    }
    return nullptr;
}

void ConsoleRenderer::PropertyChanged(TForm& form, TControl* control, Property property) {
    Shown* shown = Find(form);
    if (!shown) return;
    // Any change on a shown form marks the state dirty, even one that alters nothing drawn; Draw
    // later skips a line identical to the one already on screen.
    dirty_ = true;
    if (control && control->Type() == ControlType::Label &&
        (property == Property::Caption || property == Property::Visible)) {
        // A form starts drawing only after one of its labels changes caption or visibility; until
        // then written stays false and Flush skips it.
        shown->written = true;
        // A new set of labels (the next file) starts a new line; the line drawn so far
        // stays as the last state of the previous one.
        if (lineOpen_ && LabelsOf(form) != drawnLabels_) FinishLine();
    }
}

void ConsoleRenderer::RealizeForm(TForm&) {}

void ConsoleRenderer::DestroyForm(TForm& form) {
    shown_.erase(std::remove_if(shown_.begin(), shown_.end(),
                                [&](const Shown& s) { return s.form == &form; }),
                 shown_.end());
    // Once no form is left shown, the status line is closed.
    if (shown_.empty()) FinishLine();
}

void ConsoleRenderer::ShowForm(TForm& form, bool) {
    // Showing a form twice keeps a single entry; written starts false.
    if (!Find(form)) shown_.push_back({&form, false});
    dirty_ = true;
}

void ConsoleRenderer::HideForm(TForm& form) {
    // Flush runs first so the form's last state reaches the output before the form is dropped from
    // shown_.
    Flush();
    DestroyForm(form);
}

void ConsoleRenderer::Repaint(TForm&) {
    Flush();
}

void ConsoleRenderer::SetFocus(TForm&, TControl*) {}

TSize ConsoleRenderer::ScreenSize() {
    // A terminal has no pixel size, so a fixed 1024x768 is reported.
    return {1024, 768};
}

// ---- Drawing ----

int ConsoleRenderer::Columns() const {
    // An explicit column count in the streams wins; otherwise the terminal's width is used, or 80
    // when it cannot be read.
    if (streams_.columns > 0) return streams_.columns;
#if defined(_WIN32)
    return 80;
#else
    winsize size{};
    if (::ioctl(streams_.output, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
#endif
}

void ConsoleRenderer::WriteMessage(const std::string& text) {
    // The status line is ended first so the message starts on a line of its own and the next
    // redraw does not overwrite it.
    FinishLine();
    messages_->WriteAll(text);
}

void ConsoleRenderer::FinishLine() {
    if (!lineOpen_) return;
    output_->WriteAll("\n");
    lineOpen_ = false;
    drawnLine_.clear();
}

void ConsoleRenderer::Draw(const std::vector<std::string>& labels,
                           const std::vector<std::string>& bars) {
    if (streams_.outputIsTerminal) {
        // One column short of the width: a line that fills the last column makes some
        // terminals wrap, and "\r" would then redraw only its second half.
        const std::string line = StatusLineText(labels, bars, Columns() - 1);
        // An unchanged line is not written again.
        if (lineOpen_ && line == drawnLine_) return;
        // A redraw that the terminal cannot take now is dropped; the next says the same.
        if (!output_->WriteIfReady("\r" + line + "\x1b[K")) {
            // dirty_ is set again so the next Flush retries the redraw.
            dirty_ = true;
            return;
        }
        lineOpen_ = true;
        drawnLine_ = line;
        drawnLabels_ = labels;
    } else if (labels != printedLabels_) {
        // Without a terminal nothing is redrawn: bars are left out, and a line is printed only
        // when the labels change, so once per set of labels rather than once per progress step.
        output_->WriteAll(StatusLineText(labels, {}, 0) + "\n");
        printedLabels_ = labels;
    }
}

void ConsoleRenderer::Flush() {
    if (!dirty_) return;
    // Cleared before drawing so that a refused terminal write in Draw can set it again.
    dirty_ = false;
    for (const Shown& s : shown_) {
        if (!s.written || !Presentable(*s.form)) continue;
        const std::vector<std::string> labels = LabelsOf(*s.form);
        // A form without a visible, non-empty label has nothing to draw.
        if (labels.empty()) continue;
        Draw(labels, BarsOf(*s.form));
    }
}

// ---- Dialogs ----

std::optional<std::string> ConsoleRenderer::ReadLine() {
    // stopped_ tells MessageBox whether a nullopt result came from a stop rather than from end of
    // input or an error.
    stopped_ = false;
#if defined(_WIN32)
    // The Windows program reads no terminal: its input is never taken for one.
    return std::nullopt;
#else
    std::string line;
    for (;;) {
        // The prompt also ends when a stop is requested (its pipe stays readable).
        pollfd fds[2] = {{streams_.input, POLLIN, 0}, {StopWakeHandle(), POLLIN, 0}};
        const nfds_t count = fds[1].fd >= 0 ? 2 : 1;
        // Checked at the top of every round, so a stop that woke poll is seen on the next pass.
        if (RequestedStop() != StopLevel::None) {
            stopped_ = true;
            return std::nullopt;
        }
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        // The stop pipe woke poll; going round again reaches the stop check above, which returns.
        if (count == 2 && (fds[1].revents & POLLIN) != 0) continue;  // looked at above
        char c = 0;
        const ssize_t n = ::read(streams_.input, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        // At end of input, a last line without a newline still counts as an answer.
        if (n == 0) return line.empty() ? std::nullopt : std::optional(line);
        if (c == '\n') return line;
        line += c;
    }
#endif
}

int ConsoleRenderer::MessageBox(const std::string& text, const std::string& caption,
                                unsigned flags) {
    Flush();
    WriteMessage("[" + EscapeControls(caption) + "] " + EscapeControls(text) + "\n");
    const std::vector<Choice> choices = ChoicesFor(flags);
    // A box offering no choices to type is only a notice and answers IDOK.
    if (choices.empty()) return IDOK;
    const std::string prompt = ChoicesText(choices) + ": ";
    // A stop already requested is answered at once with StopAnswer, and the answer is printed
    // without waiting for input.
    if (RequestedStop() != StopLevel::None) {
        const int answer = StopAnswer(flags);
        messages_->WriteAll(prompt + AnswerWord(answer) + "（中断のため自動で回答）\n");
        return answer;
    }
    // Input that is not a terminal cannot be asked, so UnattendedAnswer is used and printed after
    // the prompt.
    if (!streams_.inputIsTerminal) {
        const int answer = UnattendedAnswer(flags);
        messages_->WriteAll(prompt + AnswerWord(answer) +
                            "（標準入力が端末ではないため自動で回答）\n");
        return answer;
    }
    for (;;) {
        messages_->WriteAll(prompt);
        const std::optional<std::string> line = ReadLine();
        if (!line && stopped_) {
            const int answer = StopAnswer(flags);
            messages_->WriteAll("\n" + AnswerWord(answer) + "（中断のため自動で回答）\n");
            return answer;
        }
        if (!line) {
            const int answer = UnattendedAnswer(flags);
            messages_->WriteAll("\n" + AnswerWord(answer) + "（入力がありません）\n");
            return answer;
        }
        // A line that ParseAnswer does not recognise repeats the prompt.
        if (const std::optional<int> answer = ParseAnswer(*line, choices)) return *answer;
    }
}

void ConsoleRenderer::ShowMessage(const std::string& text, const std::string& caption) {
    Flush();
    WriteMessage("[" + EscapeControls(caption) + "] " + EscapeControls(text) + "\n");
}

// ---- Events ----

void ConsoleRenderer::AnnounceStop() {
    const StopLevel level = RequestedStop();
    // Each level is announced once; repeated ProcessEvents calls stay silent until the level
    // changes.
    if (level == announced_) return;
    announced_ = level;
    if (level == StopLevel::AfterCurrent) {
        WriteMessage(
            "中断: このファイルの変換が終わったところで止めます"
            "（もう一度 Ctrl+C で変換中のファイルを破棄して直ちに終了）。\n");
    } else if (level == StopLevel::Now) {
        WriteMessage("中止: 変換中のファイルを破棄して終了します。\n");
    }
}

bool ConsoleRenderer::ProcessEvents() {
    AnnounceStop();
    Flush();
    // Always false: the console has no event queue of its own to handle.
    return false;
}

void ConsoleRenderer::WaitForWork(std::optional<std::chrono::milliseconds> timeout) {
    Flush();
    // Only an unbounded wait is checked, and only once, since noticeGiven_ keeps the notice from
    // repeating.
    if (!timeout && !noticeGiven_) {
        // Waiting without end means waiting for the user; in a window the console cannot
        // present, nobody could ever answer.
        for (const Shown& s : shown_) {
            if (Presentable(*s.form)) continue;
            noticeGiven_ = true;
            WriteMessage(EscapeControls(WindowNotice()) + "\n");
            // The application is asked to terminate instead of waiting forever, and the wait is
            // skipped so the caller can act on that.
            if (TApplication* app = TApplication::Instance()) app->Terminate();
            return;
        }
    }
    // A stop arrives as a message of the main thread's queue (StopSignals.h).
#if defined(_WIN32)
    if (timeout) {
        // A negative timeout is raised to zero, which waits without blocking.
        platform::WaitMessageFor(
            std::chrono::milliseconds(std::max<long long>(timeout->count(), 0)));
    } else {
        platform::WaitMessage();
    }
#else
    pollfd fds[1] = {{platform::QueueWakeHandle(), POLLIN, 0}};
    int ms = -1;
    // The timeout is clamped to 0 through 2^30 ms so it fits poll's int; nullopt leaves -1, which
    // waits with no limit.
    if (timeout) ms = static_cast<int>(std::clamp<long long>(timeout->count(), 0, 1 << 30));
    ::poll(fds, 1, ms);
#endif
}

}  // namespace framework::console
