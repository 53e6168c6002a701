// Win32Renderer: message boxes, notices, and keeping the program's other windows out
// of reach while a box or a modal form is up.
#include <algorithm>

#include "framework/win32/Win32Views.h"

namespace framework::win32 {

// The window a box belongs to: the active window when it is ours, else the modal form,
// else the main form while it is on screen.
HWND Win32Renderer::DialogOwner() const {
    HWND active = GetActiveWindow();
    HWND modal = nullptr;
    HWND main = nullptr;
    TForm* mainForm = TApplication::Instance() ? TApplication::Instance()->MainForm() : nullptr;
    for (auto& [form, fv] : forms_) {
        if (!IsWindowVisible(fv->window)) continue;
        if (fv->window == active) return active;
        if (fv->modal) modal = fv->window;
        if (form == mainForm) main = fv->window;
    }
    return modal ? modal : main;
}

std::vector<HWND> Win32Renderer::DisableOtherWindows(HWND keep) {
    std::vector<HWND> disabled;
    for (auto& [form, fv] : forms_) {
        if (fv->window == keep || !IsWindowVisible(fv->window) || !IsWindowEnabled(fv->window)) {
            continue;
        }
        EnableWindow(fv->window, FALSE);
        disabled.push_back(fv->window);
    }
    return disabled;
}

void Win32Renderer::EnableWindows(const std::vector<HWND>& windows) {
    for (HWND w : windows) {
        if (IsWindow(w)) EnableWindow(w, TRUE);
    }
}

int Win32Renderer::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    HWND owner = DialogOwner();
    // The owner is disabled by the box itself; the program's other windows by us.
    std::vector<HWND> disabled = DisableOtherWindows(owner);
    const UINT type = flags | MB_APPLMODAL | (owner ? 0u : MB_SETFOREGROUND | MB_TASKMODAL);
    const int answer = ::MessageBoxW(owner, Wide(text).c_str(), Wide(caption).c_str(), type);
    EnableWindows(disabled);
    if (owner && IsWindow(owner)) SetActiveWindow(owner);
    return answer;
}

void Win32Renderer::ShowMessage(const std::string& text, const std::string& caption) {
    MessageBox(text, caption, MB_OK);
}

}  // namespace framework::win32
