/*
 * Records each renderer call as a log line, a DialogCall or a RecordedChange instead of drawing
 * anything, so a test can read back what a user would have seen. MessageBox takes its answers from
 * the script_ queue that ScriptAnswers fills. When the script is empty it falls back to
 * defaultAnswer_, then to SafestAnswer. Actions queued by QueueUserAction run inside the next
 * ProcessEvents, and WaitForWork blocks on the platform queue only while none are pending.
 */
#include "framework/HeadlessRenderer.h"

#include <cstdio>

#include "framework/Control.h"
#include "framework/Form.h"
#include "platform/Messages.h"

namespace framework {

// Appends after any answers still pending, so a second call extends the script rather than
// replacing it.
void HeadlessRenderer::ScriptAnswers(std::initializer_list<int> answers) {
    script_.insert(script_.end(), answers.begin(), answers.end());
}

void HeadlessRenderer::ScriptAnswers(const std::vector<int>& answers) {
    script_.insert(script_.end(), answers.begin(), answers.end());
}

void HeadlessRenderer::PropertyChanged(TForm& form, TControl* control, Property property) {
    // A null control means the form's own property changed; it is recorded with an empty control
    // name.
    changes_.push_back({form.Name(), control ? control->Name() : std::string(), property});
}

void HeadlessRenderer::RealizeForm(TForm& form) {
    log_.push_back("realize " + form.Name());
}

void HeadlessRenderer::DestroyForm(TForm& form) {
    log_.push_back("destroy " + form.Name());
}

void HeadlessRenderer::ShowForm(TForm& form, bool modal) {
    log_.push_back((modal ? "show-modal " : "show ") + form.Name());
}

void HeadlessRenderer::HideForm(TForm& form) {
    log_.push_back("hide " + form.Name());
}

// Only the MB_TYPEMASK bits are compared, so icon and default-button flags never change the
// choice. For example, MB_YESNOCANCEL gives IDCANCEL, MB_YESNO gives IDNO and MB_ABORTRETRYIGNORE
// gives IDABORT; an OK-only box or any unlisted type gives IDOK.
int HeadlessRenderer::SafestAnswer(unsigned flags) const {
    switch (flags & MB_TYPEMASK) {
        case MB_OKCANCEL:
        case MB_YESNOCANCEL:
        case MB_RETRYCANCEL:
            return IDCANCEL;
        case MB_YESNO:
            return IDNO;
        case MB_ABORTRETRYIGNORE:
            return IDABORT;
        default:
            return IDOK;
    }
}

int HeadlessRenderer::MessageBox(const std::string& text, const std::string& caption,
                                 unsigned flags) {
    // The flags print as at least two hex digits after "0x", so 36 logs as 0x24; 16 bytes fit
    // "0x", eight digits and the terminator.
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%02X", flags);
    log_.push_back("messagebox " + caption + "|" + text + "|" + hex);
    // The answer starts as IDOK with scripted false, and an OK-only box keeps it that way, so such
    // a box never consumes a scripted answer.
    DialogCall call{DialogCall::Kind::MessageBox, text, caption, flags, IDOK, false};
    if ((flags & MB_TYPEMASK) != MB_OK) {
        if (!script_.empty()) {
            call.answer = script_.front();
            script_.pop_front();
            call.scripted = true;
        } else {
            // With an empty script the default answer wins if one is set, else the safest one;
            // scripted stays false either way.
            call.answer = defaultAnswer_ ? *defaultAnswer_ : SafestAnswer(flags);
        }
    }
    if (echo_) {
        std::fprintf(stderr, "[%s] %s (answer %d)\n", caption.c_str(), text.c_str(), call.answer);
    }
    // The call is stored before OnDialog runs, so the hook already finds it at the end of Calls().
    calls_.push_back(call);
    if (OnDialog) OnDialog(calls_.back());
    return call.answer;
}

void HeadlessRenderer::ShowMessage(const std::string& text, const std::string& caption) {
    log_.push_back("message " + caption + "|" + text);
    if (echo_) std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
    calls_.push_back({DialogCall::Kind::ShowMessage, text, caption, MB_OK, IDOK, false});
    if (OnDialog) OnDialog(calls_.back());
}

bool HeadlessRenderer::ProcessEvents() {
    if (actions_.empty()) return false;
    // Actions queued by the running ones wait for the next round.
    auto batch = std::move(actions_);
    // A moved-from deque is left in an unspecified state, so it is cleared before the batch runs
    // and starts collecting the next round.
    actions_.clear();
    for (auto& action : batch) action();
    // Returns true whenever a batch ran, whatever its actions did, so the caller keeps pumping.
    return true;
}

void HeadlessRenderer::WaitForWork(std::optional<std::chrono::milliseconds> timeout) {
    // Pending user actions count as work: returning at once lets the caller's next ProcessEvents
    // run them instead of blocking.
    if (!actions_.empty()) return;
    if (timeout) {
        platform::WaitMessageFor(*timeout);
    } else {
        platform::WaitMessage();
    }
}

void HeadlessRenderer::SetFocus(TForm& form, TControl* control) {
    // The line is "focus F.control", or "focus F" when control is null and the focus goes to the
    // form itself.
    log_.push_back("focus " + form.Name() + (control ? "." + control->Name() : std::string()));
}

void HeadlessRenderer::Repaint(TForm& form) {
    log_.push_back("repaint " + form.Name());
}

void HeadlessRenderer::SetStatusDetail(TForm& form, const std::string& detail) {
    log_.push_back("detail " + form.Name() + "|" + detail);
}

void HeadlessRenderer::QueueUserAction(std::function<void()> action) {
    actions_.push_back(std::move(action));
}

}  // namespace framework
