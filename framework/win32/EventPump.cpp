// Win32Renderer: the window messages of the thread's queue, the keyboard of dialogs,
// and the sleep between them.
//
// The thread's queue also carries the platform's thread messages and hidden windows (the
// encoder's notifications among them): ProcessEvents takes only the messages of our own
// windows, and TApplication hands back any of ours it meets (DispatchWindowMessage).
#include <algorithm>
#include <cstdint>

#include "framework/win32/Win32Views.h"

namespace framework::win32 {

bool Win32Renderer::PreTranslate(MSG& msg) {
    HWND root = GetAncestor(msg.hwnd, GA_ROOT);
    FormView* fv = nullptr;
    for (auto& [form, view] : forms_) {
        if (view->window == root) fv = view.get();
    }
    if (!fv) return false;
    if (msg.message == WM_KEYDOWN) {
        const bool ctrl = GetKeyState(VK_CONTROL) < 0;
        // Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PageDown and Ctrl+PageUp turn the pages of the
        // form's visible page control.
        if (ctrl && (msg.wParam == VK_TAB || msg.wParam == VK_NEXT || msg.wParam == VK_PRIOR)) {
            const bool back =
                msg.wParam == VK_PRIOR || (msg.wParam == VK_TAB && GetKeyState(VK_SHIFT) < 0);
            for (auto& [c, cv] : fv->controls) {
                if (c->Type() != ControlType::PageControl || !IsWindowVisible(cv->window)) continue;
                std::vector<TControl*> sheets;
                for (TControl* s : fv->form->ChildrenOf(c)) {
                    if (s->Type() == ControlType::TabSheet) sheets.push_back(s);
                }
                if (sheets.empty()) break;
                auto it = std::find(sheets.begin(), sheets.end(), c->ActivePage());
                std::size_t i =
                    it == sheets.end() ? 0 : static_cast<std::size_t>(it - sheets.begin());
                i = back ? (i + sheets.size() - 1) % sheets.size() : (i + 1) % sheets.size();
                TForm* form = fv->form;
                TControl* page = const_cast<TControl*>(c);
                page->UserSelectPage(sheets[i]);
                Resync(form, page);
                return true;
            }
        }
        // The folder list takes Enter: it opens the selected folder.
        if (msg.wParam == VK_RETURN) {
            for (auto& [c, cv] : fv->controls) {
                if (c->Type() != ControlType::DirectoryListBox || cv->window != msg.hwnd) continue;
                auto item = reinterpret_cast<HANDLE>(
                    SendMessageW(cv->window, TVM_GETNEXTITEM, TVGN_CARET, 0));
                auto at = std::find(cv->treeItems.begin(), cv->treeItems.end(), item);
                if (item && at != cv->treeItems.end()) {
                    TForm* form = fv->form;
                    TControl* list = const_cast<TControl*>(c);
                    list->UserSelectItem(static_cast<int>(at - cv->treeItems.begin()));
                    Resync(form, list);
                }
                return true;
            }
        }
    }
    return IsDialogMessageW(fv->window, &msg) != FALSE;
}

void Win32Renderer::Dispatch(MSG& msg) {
    if (PreTranslate(msg)) return;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

bool Win32Renderer::ProcessEvents() {
    bool any = false;
    // The messages of each of our windows (and of their controls), ahead of whatever
    // else the queue holds; the rest is TApplication's through the platform queue.
    std::vector<HWND> windows;
    for (auto& [form, fv] : forms_) windows.push_back(fv->window);
    for (HWND window : windows) {
        MSG msg;
        // Bounded, so that a window that always has work cannot hold us here.
        for (int i = 0; i < 10000 && IsWindow(window); ++i) {
            if (!PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) break;
            if (msg.message == WM_QUIT) {
                // Not ours: back into the queue for TApplication.
                PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            any = true;
            Dispatch(msg);
        }
    }
    return any;
}

bool Win32Renderer::DispatchWindowMessage(const platform::Msg& message) {
    MSG msg{};
    msg.hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(message.hwnd));
    HWND root = GetAncestor(msg.hwnd, GA_ROOT);
    bool ours = false;
    for (auto& [form, fv] : forms_) ours = ours || fv->window == root;
    if (!ours) return false;
    msg.message = message.message;
    msg.wParam = static_cast<WPARAM>(message.wParam);
    msg.lParam = static_cast<LPARAM>(message.lParam);
    msg.time = static_cast<DWORD>(GetMessageTime());
    const DWORD pos = GetMessagePos();
    msg.pt = {static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))};
    Dispatch(msg);
    return true;
}

void Win32Renderer::WaitForWork(std::optional<std::chrono::milliseconds> timeout) {
    DWORD ms = INFINITE;
    if (timeout) ms = static_cast<DWORD>(std::max<long long>(timeout->count(), 0));
    // Sleeps in the kernel until the thread's queue has anything (a posted thread
    // message, input, a paint), even input that an earlier peek has already seen.
    MsgWaitForMultipleObjectsEx(0, nullptr, ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

TSize Win32Renderer::ScreenSize() {
    return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

void Win32Renderer::SetFocus(TForm& form, TControl* control) {
    FormView* fv = Find(form);
    if (!fv) return;
    ++updating_;
    if (!control) {
        if (IsWindowVisible(fv->window)) ::SetFocus(fv->window);
    } else if (ControlView* cv = Find(*control); cv && IsWindowVisible(cv->window)) {
        // A control on a page that is not shown cannot take the keyboard.
        if (GetFocus() != cv->window) ::SetFocus(cv->window);
    }
    --updating_;
}

void Win32Renderer::Repaint(TForm& form) {
    FormView* fv = Find(form);
    if (!fv || !IsWindowVisible(fv->window)) return;
    RedrawWindow(fv->window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

}  // namespace framework::win32
