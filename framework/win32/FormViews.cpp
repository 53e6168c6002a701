// Win32Renderer: forms as top-level windows, their messages, and the notifications of
// their controls turned into the model's user actions.
#include <algorithm>

#include "framework/win32/Win32Views.h"

namespace framework::win32 {
namespace {

// Builds the form's window style from its BorderStyle and BorderIcons. A minimize box needs the
// system menu and any border but bsDialog, and a maximize box needs the system menu and a sizeable
// border. For example, bsDialog with biSystemMenu and biMinimize gives a caption and system menu
// but no minimize box, while bsSizeable with all three icons gives both boxes and a thick frame.
DWORD FormStyle(const TForm& form) {
    const TBorderIcons icons = form.BorderIcons();
    const bool sizeable = form.BorderStyle() == bsSizeable || form.BorderStyle() == bsSizeToolWin;
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN;
    if (icons & biSystemMenu) style |= WS_SYSMENU;
    if ((icons & biSystemMenu) && (icons & biMinimize) && form.BorderStyle() != bsDialog) {
        style |= WS_MINIMIZEBOX;
    }
    if ((icons & biSystemMenu) && (icons & biMaximize) && sizeable) style |= WS_MAXIMIZEBOX;
    if (sizeable) style |= WS_THICKFRAME;
    return style;
}

// WS_EX_CONTROLPARENT is always set so that IsDialogMessage tabs into the children of nested
// containers. bsDialog also gets the dialog modal frame.
DWORD FormExStyle(const TForm& form) {
    DWORD ex = WS_EX_CONTROLPARENT;
    if (form.BorderStyle() == bsDialog) ex |= WS_EX_DLGMODALFRAME;
    return ex;
}

}  // namespace

// Runs once per renderer, before any control window exists. It loads the common control classes
// the views use (tabs, tree views, progress bars) and registers two window classes: forms go
// through FormProc, and containers go through BoxProc.
Win32Renderer::Win32Renderer() {
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES |
                                              ICC_PROGRESS_CLASS | ICC_TAB_CLASSES |
                                              ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    HINSTANCE instance = GetModuleHandleW(nullptr);

    WNDCLASSEXW form{};
    form.cbSize = sizeof(form);
    form.lpfnWndProc = &Win32Renderer::FormProc;
    form.hInstance = instance;
    // The icon comes from the module's MAINICON resource, at 32 and 16 pixels. If the resource is
    // missing, LoadImageW yields null and the class keeps no icon of its own.
    form.hIcon = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON, 32, 32, 0));
    form.hIconSm = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON, 16, 16, 0));
    form.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // COLOR_BTNFACE + 1 is the Win32 convention for a system colour used as a class brush.
    form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    form.lpszClassName = kFormClass;
    RegisterClassExW(&form);

    WNDCLASSEXW box{};
    box.cbSize = sizeof(box);
    box.lpfnWndProc = &Win32Renderer::BoxProc;
    box.hInstance = instance;
    box.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    box.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    box.lpszClassName = kBoxClass;
    RegisterClassExW(&box);
}

// DestroyForm erases each form from forms_, so this loop shrinks the map until it is empty. Fonts
// are deleted only after every window that could use them is gone.
Win32Renderer::~Win32Renderer() {
    while (!forms_.empty()) DestroyForm(*forms_.begin()->second->form);
    for (auto& [key, font] : fonts_) DeleteObject(font);
}

// Returns null for a form that has not been realized yet or has already been destroyed.
Win32Renderer::FormView* Win32Renderer::Find(const TForm& form) const {
    auto it = forms_.find(&form);
    return it == forms_.end() ? nullptr : it->second.get();
}

// A control is looked up through its form's view. It is null if the form is not realized or the
// control has no window yet.
Win32Renderer::ControlView* Win32Renderer::Find(const TControl& control) const {
    FormView* fv = Find(control.Form());
    if (!fv) return nullptr;
    auto it = fv->controls.find(&control);
    return it == fv->controls.end() ? nullptr : it->second.get();
}

// Linear scan that maps the id in a WM_COMMAND or WM_NOTIFY back to its view. Returns null for ids
// no control owns, such as IDOK and IDCANCEL sent by IsDialogMessage.
Win32Renderer::ControlView* Win32Renderer::FindById(FormView& fv, int id) const {
    for (auto& [c, cv] : fv.controls) {
        if (cv->id == id) return cv.get();
    }
    return nullptr;
}

HWND Win32Renderer::WindowOf(const TForm& form) const {
    FormView* fv = Find(form);
    return fv ? fv->window : nullptr;
}

HWND Win32Renderer::WindowOf(const TControl& control) const {
    ControlView* cv = Find(control);
    return cv ? cv->window : nullptr;
}

// ---------------------------------------------------------------------------------
// Forms

void Win32Renderer::RealizeForm(TForm& form) {
    // Realizing a form twice does nothing.
    if (Find(form)) return;
    auto fv = std::make_unique<FormView>();
    fv->owner = this;
    fv->form = &form;
    FormView* raw = fv.get();
    // The view is stored and its pointer passed to CreateWindowExW. FormProc receives messages
    // during creation and reaches the view through that pointer.
    forms_[&form] = std::move(fv);

    // While updating_ is non-zero, the message handlers do not report user actions to the model.
    // Window changes made here therefore do not echo back as clicks, moves or edits.
    ++updating_;
    raw->window = CreateWindowExW(FormExStyle(form), kFormClass, Wide(form.Caption()).c_str(),
                                  FormStyle(form), form.Left(), form.Top(), form.Width(),
                                  form.Height(), nullptr, nullptr, GetModuleHandleW(nullptr), raw);
    // The order matters. Every control window is created first, then their properties and the
    // form's font are applied (the font step also re-applies each control's bounds). Geometry,
    // showing and enabled state follow, and z-order comes last because it sorts all existing child
    // windows.
    for (TControl* control : form.Controls()) CreateControl(*raw, *control);
    for (auto& [c, cv] : raw->controls) ApplyAll(*cv);
    ApplyForm(*raw, Property::Font);
    ApplyFormGeometry(*raw);
    ApplyShowing(*raw);
    ApplyEnabled(*raw);
    ApplyZOrder(*raw);
    --updating_;
}

void Win32Renderer::DestroyForm(TForm& form) {
    auto it = forms_.find(&form);
    if (it == forms_.end()) return;
    // The view is taken out of the map before any window is destroyed. Lookups made during
    // destruction then miss it, and the unique_ptr keeps it alive until this function returns.
    std::unique_ptr<FormView> fv = std::move(it->second);
    forms_.erase(it);
    // A modal form that goes without HideForm still gives back the windows it disabled.
    if (fv->modal) {
        EnableWindows(modalDisabled_);
        modalDisabled_.clear();
    }
    ++updating_;
    // The window procedure must not reach the views once they are gone.
    SetWindowLongPtrW(fv->window, GWLP_USERDATA, 0);
    for (auto& [c, cv] : fv->controls) DestroyControlWindows(*cv);
    DestroyWindow(fv->window);
    --updating_;
}

// Lays the window out from the model, gives it an owner, optionally makes it modal, then shows it,
// activates it and sets the keyboard focus.
void Win32Renderer::ShowForm(TForm& form, bool modal) {
    FormView* fv = Find(form);
    if (!fv) return;
    ++updating_;
    ApplyFormGeometry(*fv);
    TForm* mainForm = TApplication::Instance() ? TApplication::Instance()->MainForm() : nullptr;
    if (mainForm && mainForm != &form) {
        // Owned by the main window: above it, and no button of its own on the taskbar.
        if (FormView* mv = Find(*mainForm)) {
            // GWLP_HWNDPARENT sets the owner window, not a parent, so the form stays a top-level
            // window.
            SetWindowLongPtrW(fv->window, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(mv->window));
        }
    }
    // Only the first modal show disables anything. The form's own window is enabled explicitly in
    // case an earlier disable pass caught it. The list of windows disabled here is what HideForm
    // and DestroyForm re-enable.
    if (modal && !fv->modal) {
        fv->modal = true;
        EnableWindow(fv->window, TRUE);
        modalDisabled_ = DisableOtherWindows(fv->window);
    }
    ShowWindow(fv->window, SW_SHOW);
    SetForegroundWindow(fv->window);
    fv->shown = true;
    // The keyboard starts at the model's active control, else at the first tab stop.
    HWND focus = nullptr;
    if (TControl* active = form.ActiveControl()) {
        if (ControlView* cv = Find(*active); cv && IsWindowVisible(cv->window)) focus = cv->window;
    }
    // With a null start, GetNextDlgTabItem returns the first tab stop of the form, or null if
    // there is none.
    if (!focus) focus = GetNextDlgTabItem(fv->window, nullptr, FALSE);
    if (focus) ::SetFocus(focus);
    UpdateWindow(fv->window);
    --updating_;
}

void Win32Renderer::HideForm(TForm& form) {
    FormView* fv = Find(form);
    if (!fv) return;
    ++updating_;
    if (fv->modal) {
        // Enabled again before this one goes, so that the owner takes the activation.
        fv->modal = false;
        EnableWindows(modalDisabled_);
        modalDisabled_.clear();
    }
    ShowWindow(fv->window, SW_HIDE);
    fv->shown = false;
    --updating_;
}

// Example: a client area of 400x300 with a caption and thick frame is grown by AdjustWindowRectEx
// to a rectangle whose left and top are negative. The outer size is right minus left and bottom
// minus top, while the position is the model's Left and Top. Taking at least 1 keeps an empty
// client area from giving a zero rectangle.
void Win32Renderer::ApplyFormGeometry(FormView& fv) {
    TForm& form = *fv.form;
    // The client area is the layout's; the frame around it is the system's.
    RECT r{0, 0, std::max(form.ClientWidth(), 1), std::max(form.ClientHeight(), 1)};
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(fv.window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(fv.window, GWL_EXSTYLE)));
    SetWindowPos(fv.window, nullptr, form.Left(), form.Top(), r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// The WS_VISIBLE bit is carried over so that restyling a shown form does not mark it hidden.
// SWP_FRAMECHANGED makes the system recompute the frame. Geometry is applied again because the new
// frame changes the outer size needed for the same client size.
void Win32Renderer::ApplyFormStyle(FormView& fv) {
    SetWindowLongPtrW(
        fv.window, GWL_STYLE,
        static_cast<LONG_PTR>(FormStyle(*fv.form) |
                              (GetWindowLongPtrW(fv.window, GWL_STYLE) & WS_VISIBLE)));
    SetWindowLongPtrW(fv.window, GWL_EXSTYLE, static_cast<LONG_PTR>(FormExStyle(*fv.form)));
    SetWindowPos(fv.window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    ApplyFormGeometry(fv);
}

// Maps one changed form property to the window. Properties not listed here need no window work.
void Win32Renderer::ApplyForm(FormView& fv, Property property) {
    TForm& form = *fv.form;
    switch (property) {
        case Property::Caption:
            SetWindowTextW(fv.window, Wide(form.Caption()).c_str());
            break;
        case Property::Bounds:
            ApplyFormGeometry(fv);
            // The labels' room ends at the client area's edge.
            for (auto& [c, cv] : fv.controls) {
                if (c->Type() == ControlType::Label) ApplyBounds(*cv);
            }
            break;
        case Property::Font:
            // After a font change each control takes the new font and has its bounds applied
            // again.
            fv.font = FontFor(form.Font());
            SendMessageW(fv.window, WM_SETFONT, reinterpret_cast<WPARAM>(fv.font), FALSE);
            for (auto& [c, cv] : fv.controls) {
                ApplyFont(*cv);
                ApplyBounds(*cv);
            }
            break;
        case Property::BorderStyle:
        case Property::BorderIcons:
            ApplyFormStyle(fv);
            break;
        case Property::Focus:
            // Focus moves only to an active control that is visible and does not already have the
            // keyboard.
            if (TControl* active = form.ActiveControl()) {
                if (ControlView* cv = Find(*active);
                    cv && IsWindowVisible(cv->window) && GetFocus() != cv->window) {
                    ::SetFocus(cv->window);
                }
            }
            break;
        default:
            break;
    }
}

// A null control means the property belongs to the form itself.
void Win32Renderer::PropertyChanged(TForm& form, TControl* control, Property property) {
    FormView* fv = Find(form);
    if (!fv) return;
    ++updating_;
    if (!control) {
        ApplyForm(*fv, property);
    } else {
        auto it = fv->controls.find(control);
        if (it == fv->controls.end()) {
            // A control made after the form was realized.
            CreateControl(*fv, *control);
            ApplyAll(*fv->controls[control]);
            // A newly created window joins its siblings, so showing, enabled state and tab order
            // are recomputed for the whole form.
            ApplyShowing(*fv);
            ApplyEnabled(*fv);
            ApplyZOrder(*fv);
        } else {
            ApplyControl(*it->second, property);
        }
    }
    --updating_;
}

// The z-order of each parent window's children is the tab order (IsDialogMessage walks
// it): the children of every parent sorted by TabOrder, a container's own children above
// the container, which draws behind them. A tab sheet sits just above its tab control.
void Win32Renderer::ApplyZOrder(FormView& fv) {
    // Children are grouped by their actual parent window. Controls inside a group box, panel or
    // tab sheet are therefore ordered only among themselves.
    std::unordered_map<HWND, std::vector<ControlView*>> byParent;
    for (auto& [c, cv] : fv.controls) {
        if (cv->window) byParent[GetParent(cv->window)].push_back(cv.get());
    }
    for (auto& [parent, children] : byParent) {
        std::stable_sort(children.begin(), children.end(), [](ControlView* a, ControlView* b) {
            auto key = [](ControlView* v) {
                const TControl& c = *v->control;
                const TControl& ordered =
                    c.Type() == ControlType::TabSheet && c.Parent() ? *c.Parent() : c;
                // A negative TabOrder sorts after every real one. Example: a tab sheet whose page
                // control has TabOrder 2 gets the key (2,0) and the page control gets (2,1), so
                // the sheet comes first and is placed above it.
                const int order = ordered.TabOrder() < 0 ? 1 << 20 : ordered.TabOrder();
                // Sheets come before their page control, so that they are drawn above it.
                return std::pair(order, c.Type() == ControlType::TabSheet ? 0 : 1);
            };
            return key(a) < key(b);
        });
        // The first child goes to the top and each later one is placed just below the one before
        // it. The final window order then matches the sorted list.
        HWND after = HWND_TOP;
        for (ControlView* cv : children) {
            SetWindowPos(cv->window, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            after = cv->window;
        }
    }
    for (auto& [c, cv] : fv.controls) {
        // Each view's frame window is sent to the bottom of its siblings, behind every control.
        if (cv->frame) {
            SetWindowPos(cv->frame, HWND_BOTTOM, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
    }
}

// ---------------------------------------------------------------------------------
// Messages

LRESULT CALLBACK Win32Renderer::FormProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // WM_NCCREATE carries the view pointer passed to CreateWindowExW in RealizeForm. It is stored
    // in the window's user data for every later message. Messages before it find no view and go to
    // DefWindowProcW.
    if (msg == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* fv = reinterpret_cast<FormView*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!fv || fv->window != hwnd) {
        // The view's window field is set only once CreateWindowExW returns, so messages sent
        // during creation fill it in here.
        if (fv && !fv->window) fv->window = hwnd;  // messages sent during creation
        if (!fv) return DefWindowProcW(hwnd, msg, wp, lp);
    }
    return fv->owner->HandleFormMessage(*fv, msg, wp, lp);
}

// Container windows (group boxes, panels, tab sheets) pass what their children say on
// to the form, which knows every control.
LRESULT CALLBACK Win32Renderer::BoxProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // The forwarded messages reach the top-level form, which finds the control by id. Colours
    // asked for by a container's children therefore follow the same rules as the form's direct
    // children.
    switch (msg) {
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_DRAWITEM:
            return SendMessageW(GetAncestor(hwnd, GA_ROOT), msg, wp, lp);
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            // A panel draws its bevels (outer lowered, inner raised, as laid out).
            if (auto* cv = reinterpret_cast<ControlView*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
                cv && cv->control && cv->control->Type() == ControlType::Panel) {
                RECT r;
                GetClientRect(hwnd, &r);
                UINT edge = 0;
                const TControl& c = *cv->control;
                if (c.BevelOuter() == bvLowered) edge |= BDR_SUNKENOUTER;
                if (c.BevelOuter() == bvRaised) edge |= BDR_RAISEDOUTER;
                if (c.BevelInner() == bvLowered) edge |= BDR_SUNKENINNER;
                if (c.BevelInner() == bvRaised) edge |= BDR_RAISEDINNER;
                if (edge) DrawEdge(dc, &r, edge, BF_RECT);
            }
            EndPaint(hwnd, &ps);
            return 0;
        }
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

LRESULT Win32Renderer::HandleFormMessage(FormView& fv, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CLOSE:
            // The window is never closed here; only a later DestroyForm or HideForm removes it.
            if (!updating_) fv.form->UserClose();
            return 0;  // the model decides whether the window goes
        case WM_MOVE:
            // Only moves of a shown, non-minimized form are reported. Comparing with the model's
            // Left and Top keeps the model's own positioning from coming back as a user move.
            if (!updating_ && fv.shown && !IsIconic(fv.window)) {
                RECT r;
                GetWindowRect(fv.window, &r);
                if (r.left != fv.form->Left() || r.top != fv.form->Top()) {
                    fv.form->UserMove(r.left, r.top);
                }
            }
            return 0;
        case WM_ACTIVATE:
            // The keyboard comes back to the model's active control.
            if (LOWORD(wp) != WA_INACTIVE && !updating_) {
                if (TControl* active = fv.form->ActiveControl()) {
                    if (ControlView* cv = Find(*active); cv && IsWindowVisible(cv->window)) {
                        ::SetFocus(cv->window);
                        return 0;
                    }
                }
            }
            // When no active control takes the focus, the default activation handling runs.
            break;
        case DM_GETDEFID:
            // No default id: IsDialogMessage then sends IDOK for Enter, which the model
            // turns into a click of its default button.
            return 0;
        case WM_COMMAND:
            HandleCommand(fv, LOWORD(wp), HIWORD(wp), reinterpret_cast<HWND>(lp));
            return 0;
        case WM_NOTIFY:
            return HandleNotify(fv, *reinterpret_cast<NMHDR*>(lp));
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN: {
            HDC dc = reinterpret_cast<HDC>(wp);
            const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lp));
            ControlView* cv = FindById(fv, id);
            // Edits get the system's default colours through DefWindowProcW.
            if (cv && cv->control->Type() == ControlType::Edit) break;  // read-only edits
            COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
            // Label and button text takes the colour of the control's effective font. The
            // background stays the button face, using a system brush that is never deleted.
            if (cv) text = ColorOf(cv->control->EffectiveFont().Color);
            SetTextColor(dc, text);
            SetBkMode(dc, TRANSPARENT);
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        default:
            break;
    }
    return DefWindowProcW(fv.window, msg, wp, lp);
}

void Win32Renderer::HandleCommand(FormView& fv, int id, int code, HWND from) {
    if (updating_) return;
    TForm* form = fv.form;
    ControlView* cv = FindById(fv, id);
    // A command whose id matches no control, or that comes from a different window, is treated as
    // IsDialogMessage's IDOK or IDCANCEL. Any other such command is ignored.
    if (!cv || (from && from != cv->window)) {
        // Enter and Esc as IsDialogMessage reports them.
        if (id == IDOK) form->UserPressEnter();
        if (id == IDCANCEL) form->UserPressEscape();
        return;
    }
    TControl* control = cv->control;
    switch (control->Type()) {
        case ControlType::Button:
        case ControlType::BitBtn:
            if (code == BN_CLICKED) control->UserClick();
            if (code == BN_SETFOCUS && form->ActiveControl() != control) form->UserFocus(control);
            return;
        case ControlType::CheckBox:
        case ControlType::RadioButton:
            if (code == BN_CLICKED) {
                // Clicking a radio button always means it should become checked, while a check box
                // reports its new state. Resync afterwards makes the window show whatever the
                // model decided, including a refusal.
                const bool wanted =
                    control->Type() == ControlType::RadioButton
                        ? true
                        : SendMessageW(cv->window, BM_GETCHECK, 0, 0) == BST_CHECKED;
                if (wanted != control->Checked()) control->UserClick();
                Resync(form, control);
            }
            // The click may have destroyed the form, so the form must still be realized before its
            // focus is reported.
            if (code == BN_SETFOCUS && Find(*form) && form->ActiveControl() != control) {
                form->UserFocus(control);
            }
            return;
        case ControlType::Edit:
            if (code == EN_CHANGE) {
                const std::string text = Narrow(WindowText(cv->window));
                if (text != control->Text()) control->UserEditText(text);
                Resync(form, control);
            }
            if (code == EN_SETFOCUS && form->ActiveControl() != control) form->UserFocus(control);
            return;
        case ControlType::ComboBox:
        case ControlType::DriveComboBox:
            if (code == CBN_SELCHANGE) {
                const int index = static_cast<int>(SendMessageW(cv->window, CB_GETCURSEL, 0, 0));
                // An index of -1 (no selection) and a reselection of the current item are not
                // reported.
                if (index >= 0 && index != control->ItemIndex()) control->UserSelectItem(index);
                Resync(form, control);
            } else if (code == CBN_EDITCHANGE) {
                control->UserEditText(Narrow(WindowText(cv->window)));
                Resync(form, control);
            } else if (code == CBN_SETFOCUS && form->ActiveControl() != control) {
                form->UserFocus(control);
            }
            return;
        default:
            return;
    }
}

// Handles focus, page changes and folder double-clicks, and returns 0 for anything else.
LRESULT Win32Renderer::HandleNotify(FormView& fv, NMHDR& header) {
    if (updating_) return 0;
    ControlView* cv = FindById(fv, static_cast<int>(header.idFrom));
    // Both the id and the sending window must match the view, so notifications from other windows
    // sharing an id are ignored.
    if (!cv || header.hwndFrom != cv->window) return 0;
    TForm* form = fv.form;
    TControl* control = cv->control;
    if (header.code == NM_SETFOCUS) {
        if (form->ActiveControl() != control) form->UserFocus(control);
        return 0;
    }
    if (control->Type() == ControlType::PageControl && header.code == TCN_SELCHANGE) {
        const int index = static_cast<int>(SendMessageW(cv->window, TCM_GETCURSEL, 0, 0));
        int n = 0;
        // The tab index counts only TabSheet children. Example: index 1 selects the second
        // TabSheet, skipping any other children in between.
        for (TControl* page : form->ChildrenOf(control)) {
            if (page->Type() != ControlType::TabSheet) continue;
            if (n++ == index) {
                if (control->ActivePage() != page) control->UserSelectPage(page);
                break;
            }
        }
        Resync(form, control);
        return 0;
    }
    if (control->Type() == ControlType::DirectoryListBox && header.code == NM_DBLCLK) {
        auto item =
            reinterpret_cast<HTREEITEM>(SendMessageW(cv->window, TVM_GETNEXTITEM, TVGN_CARET, 0));
        const auto it = std::find(cv->treeItems.begin(), cv->treeItems.end(), item);
        if (item && it != cv->treeItems.end()) {
            // The position in treeItems is the item index the model uses for the folder list.
            control->UserSelectItem(static_cast<int>(it - cv->treeItems.begin()));
            Resync(form, control);
        }
        // A non-zero result stops the tree view's own double-click handling, such as expanding the
        // item.
        return 1;
    }
    return 0;
}

}  // namespace framework::win32
