// Win32Renderer: controls as child windows and the model's changes applied to them.
#include <algorithm>
#include <cctype>

#include "framework/win32/Win32Views.h"

namespace framework::win32 {
namespace {

// Group boxes, panels and tab sheets: the three kinds built on kBoxClass that hold child windows,
// and the only views whose window carries the view pointer as user data.
bool IsContainer(ControlType t) {
    return t == ControlType::GroupBox || t == ControlType::Panel || t == ControlType::TabSheet;
}

// A drive combo's item as the drive list of Windows shows it: the letter in upper case,
// then the volume label where the drive has one. Removable drives without a medium are
// asked nothing (no system dialog, no wait).
std::string DriveText(const std::string& root) {
    std::string text = root;
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A root that is not "X:" after upper-casing is returned as it is, with no drive query; e.g.
    // "d:\" becomes "D:\" and goes on to the query.
    if (text.size() < 2 || text[1] != ':') return text;
    // The query path is built from the first two characters plus a backslash, whatever follows
    // them in the root.
    const std::wstring path = Wide(text.substr(0, 2) + "\\");
    const UINT type = GetDriveTypeW(path.c_str());
    // Removable and optical drives and any other type stop here with the letter only, so an empty
    // drive is never asked for its label.
    if (type != DRIVE_FIXED && type != DRIVE_RAMDISK && type != DRIVE_REMOTE) return text;
    // Critical-error boxes are turned off only for the volume query, and the previous mode is
    // restored right after, so the process-wide setting is left as it was.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS);
    wchar_t label[MAX_PATH + 1] = {};
    const BOOL ok = GetVolumeInformationW(path.c_str(), label, MAX_PATH + 1, nullptr, nullptr,
                                          nullptr, nullptr, 0);
    SetErrorMode(oldMode);
    if (ok && label[0] != L'\0') text += " [" + Narrow(label) + "]";
    return text;
}

// The text of a wrapping label with its lines broken at blanks, as the layout expects:
// a run of text without blanks moves to the next line whole, unless it alone is wider
// than the label (then the system breaks it). Without this, Japanese text would break
// between any two characters, and a run of blanks meant to end a line would not end it.
std::wstring WrapAtBlanks(HDC dc, const std::wstring& text, int width) {
    auto measure = [dc](const std::wstring& s) {
        SIZE size{};
        GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &size);
        return static_cast<int>(size.cx);
    };
    std::wstring out, line;
    std::size_t i = 0;
    while (i < text.size()) {
        // A newline ends the current line at once and is written as "\r\n"; the next character
        // starts a new line.
        if (text[i] == L'\n') {
            out += line + L"\r\n";
            line.clear();
            ++i;
            continue;
        }
        // Each step takes the blanks at i and the run of non-blanks after them, stopping at a
        // newline so that the branch above handles it.
        std::size_t runStart = i;
        while (runStart < text.size() && text[runStart] == L' ') ++runStart;
        std::size_t runEnd = runStart;
        while (runEnd < text.size() && text[runEnd] != L' ' && text[runEnd] != L'\n') ++runEnd;
        const std::wstring blanks = text.substr(i, runStart - i);
        const std::wstring run = text.substr(runStart, runEnd - runStart);
        // With a label that fits "ab" but not "ab cd": "ab" starts the line, then "ab cd" is too
        // wide, so "ab" is written out and "cd" starts the next line without its leading blank.
        // The first run of a line is never moved, so a run wider than the label stays alone for
        // DT_WORDBREAK to split.
        if (!line.empty() && !run.empty() && measure(line + blanks + run) > width) {
            out += line + L"\r\n";
            line = run;
        } else {
            // An empty run (blanks at the end of the text) is always appended, so those blanks
            // stay on the current line.
            line += blanks + run;
        }
        i = runEnd;
    }
    // The last line gets no line break after it.
    return out + line;
}

// EnumFontFamiliesExW callback: any face reported sets the flag through the pointer passed as
// lParam, and returning 0 ends the enumeration after the first match.
int CALLBACK FontFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

// The text cut to `width` pixels: its middle gives way to "…", so that both its start
// and its end (a file's extension) stay readable. Never splits a surrogate pair.
std::wstring FitWithEllipsis(HDC dc, const std::wstring& text, int width) {
    auto measure = [dc](const std::wstring& t) {
        SIZE size{};
        GetTextExtentPoint32W(dc, t.c_str(), static_cast<int>(t.size()), &size);
        return static_cast<int>(size.cx);
    };
    // Text that already fits comes back unchanged after a single measurement.
    if (measure(text) <= width) return text;
    // The character starts (a low surrogate belongs to the unit before it).
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only units outside the low-surrogate range 0xDC00 to 0xDFFF start a character, so head
        // and tail always cut between whole code points.
        if (text[i] < 0xDC00 || text[i] > 0xDFFF) starts.push_back(i);
    }
    const std::size_t count = starts.size();
    // head(n) is the first n characters; n at or past count gives the whole text.
    auto head = [&](std::size_t n) { return text.substr(0, n < count ? starts[n] : text.size()); };
    // tail(n) is the last n characters, starting at starts[count - n]; zero gives an empty string.
    auto tail = [&](std::size_t n) {
        return n == 0 ? std::wstring() : text.substr(n <= count ? starts[count - n] : 0);
    };
    // The most characters that fit, the end getting the odd one.
    for (std::size_t keep = count; keep-- > 0;) {
        const std::wstring fitted = head(keep / 2) + L"\u2026" + tail(keep - keep / 2);
        if (measure(fitted) <= width) return fitted;
    }
    // Reached only when not even the bare ellipsis fits; it is returned anyway.
    return L"\u2026";
}

// The width a label may take from its left edge: its parent's (a tab sheet's page
// control's, the form's client area for a control of the form itself).
int RoomRightOf(const TControl& c) {
    // A tab sheet is skipped because its bounds are its page control's display area; the page
    // control's width is the limit.
    const TControl* parent = c.Parent();
    if (parent && parent->Type() == ControlType::TabSheet) parent = parent->Parent();
    // Without a parent the limit is the form's client width. The result is a width, so the caller
    // subtracts the label's Left to get the room to its right.
    return parent ? parent->Width() : c.Form().ClientWidth();
}

// The caption is converted unchanged for every type; a label's "&" stays literal through
// SS_NOPREFIX in CreateControl and DT_NOPREFIX in ApplyBounds.
std::wstring CaptionText(const TControl& c) {
    // Labels show "&" as it is; the other controls take it as their mnemonic, as
    // Windows does.
    return Wide(c.Caption());
}

}  // namespace

// Finds the window a control's window is created in. Parents must have been created first: a
// parent without a view or window yet falls back to the form's own window.
HWND Win32Renderer::ParentWindowOf(FormView& fv, const TControl& control) const {
    const TControl* parent = control.Parent();
    if (control.Type() == ControlType::TabSheet && parent) {
        // A sheet lies over its page control, in the page control's own parent.
        return ParentWindowOf(fv, *parent);
    }
    if (parent) {
        auto it = fv.controls.find(parent);
        if (it != fv.controls.end() && it->second->window) return it->second->window;
    }
    return fv.window;
}

// Builds one control's child window without WS_VISIBLE (ApplyShowing shows it later) and registers
// its view; the model's values are applied afterwards by ApplyAll.
void Win32Renderer::CreateControl(FormView& fv, TControl& control) {
    auto cv = std::make_unique<ControlView>();
    cv->owner = this;
    cv->formView = &fv;
    cv->control = &control;
    // Each view gets a fresh id from nextId_, passed below as the child window's control id
    // through the HMENU argument.
    cv->id = nextId_++;
    // The static class is the default, used as it is by labels and images.
    const wchar_t* cls = WC_STATICW;
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
    DWORD ex = 0;
    switch (control.Type()) {
        case ControlType::Label:
            // SS_NOPREFIX keeps "&" in a label's text visible instead of turning it into an
            // underline.
            style |= SS_NOPREFIX;
            break;
        case ControlType::Button:
        case ControlType::BitBtn:
            cls = WC_BUTTONW;
            style |= BS_PUSHBUTTON | BS_NOTIFY | WS_TABSTOP;
            break;
        case ControlType::Edit:
            cls = WC_EDITW;
            style |= ES_AUTOHSCROLL | WS_TABSTOP;
            ex |= WS_EX_CLIENTEDGE;
            break;
        case ControlType::CheckBox:
            cls = WC_BUTTONW;
            style |= BS_AUTOCHECKBOX | BS_NOTIFY | WS_TABSTOP;
            break;
        case ControlType::RadioButton:
            // The model decides which button is checked; the button only reports clicks.
            cls = WC_BUTTONW;
            // BS_RADIOBUTTON rather than its auto variant, so a click does not change the check by
            // itself; ApplyChecked sets it from the model (see Resync).
            style |= BS_RADIOBUTTON | BS_NOTIFY | WS_TABSTOP;
            break;
        case ControlType::ComboBox:
        case ControlType::DriveComboBox:
            cls = WC_COMBOBOXW;
            // A drive combo is always a drop-down list; a plain combo is editable unless its style
            // is csDropDownList.
            style |=
                WS_VSCROLL | WS_TABSTOP |
                (control.Style() == csDropDownList || control.Type() == ControlType::DriveComboBox
                     ? CBS_DROPDOWNLIST
                     : (CBS_DROPDOWN | CBS_AUTOHSCROLL));
            break;
        case ControlType::ProgressBar:
            cls = PROGRESS_CLASSW;
            break;
        case ControlType::GroupBox:
        case ControlType::Panel:
        case ControlType::TabSheet:
            cls = kBoxClass;
            // A group box's frame covers the whole box and paints only its line and
            // caption: the box paints the background under it.
            if (control.Type() != ControlType::GroupBox) style |= WS_CLIPCHILDREN;
            // WS_EX_CONTROLPARENT lets dialog keyboard navigation step into the box's children.
            ex |= WS_EX_CONTROLPARENT;
            break;
        case ControlType::PageControl:
            cls = WC_TABCONTROLW;
            style |= WS_TABSTOP;
            break;
        case ControlType::Image:
            // SS_REALSIZECONTROL scales the icon to the control's size instead of resizing the
            // control to the icon.
            style |= SS_ICON | SS_REALSIZECONTROL;
            break;
        case ControlType::DirectoryListBox:
            cls = WC_TREEVIEWW;
            style |= TVS_SHOWSELALWAYS | TVS_DISABLEDRAGDROP | TVS_NOTOOLTIPS | TVS_NOHSCROLL |
                     WS_TABSTOP;
            ex |= WS_EX_CLIENTEDGE;
            break;
    }
    // Negative layout sizes are clamped to zero; the position is relative to the window
    // ParentWindowOf picks.
    cv->window = CreateWindowExW(
        ex, cls, L"", style, control.Left(), control.Top(), std::max(control.Width(), 0),
        std::max(control.Height(), 0), ParentWindowOf(fv, control),
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(cv->id)), GetModuleHandleW(nullptr), nullptr);
    if (IsContainer(control.Type())) {
        // Only containers carry the view pointer as window user data; DestroyControlWindows clears
        // it again.
        SetWindowLongPtrW(cv->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cv.get()));
    }
    if (control.Type() == ControlType::GroupBox) {
        // The group box line and caption are a separate BS_GROUPBOX child covering the whole box
        // at (0, 0); ApplyBounds resizes it with the box.
        cv->frame = CreateWindowExW(0, WC_BUTTONW, L"",
                                    WS_CHILD | WS_VISIBLE | BS_GROUPBOX | WS_CLIPSIBLINGS, 0, 0,
                                    control.Width(), control.Height(), cv->window, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
    }
    if (control.Type() == ControlType::TabSheet && control.Parent()) {
        // Its tab, at the end of its page control's row.
        if (ControlView* page = Find(*control.Parent())) {
            const std::wstring text = CaptionText(control);
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            item.pszText = const_cast<wchar_t*>(text.c_str());
            // Appending at the current count puts the tab last, so tab indices follow the order in
            // which sheets are created; ApplyCaption and ApplyActivePage count sheets in
            // ChildrenOf order and rely on the two matching.
            const int count = static_cast<int>(SendMessageW(page->window, TCM_GETITEMCOUNT, 0, 0));
            SendMessageW(page->window, TCM_INSERTITEMW, count, reinterpret_cast<LPARAM>(&item));
        }
    }
    // The form view takes ownership of the view under the model control's address; Find looks it
    // up by that key.
    fv.controls[&control] = std::move(cv);
}

// Frees the icons the view owns and detaches the view pointer from the window; the window itself
// is not destroyed here.
void Win32Renderer::DestroyControlWindows(ControlView& cv) {
    if (cv.glyph) DestroyIcon(cv.glyph);
    if (cv.picture) DestroyIcon(cv.picture);
    cv.glyph = cv.picture = nullptr;
    if (cv.window) SetWindowLongPtrW(cv.window, GWLP_USERDATA, 0);
}

// Order matters: Font comes first because label and sheet bounds are measured with cv.font, Bounds
// follows Caption, Style and Alignment, and ActivePage runs last, whose ApplyShowing makes the
// form's windows visible for every control type.
void Win32Renderer::ApplyAll(ControlView& cv) {
    for (Property p :
         {Property::Font, Property::Caption, Property::Items, Property::ItemIndex,
          Property::Checked, Property::Range, Property::Kind, Property::Default, Property::Style,
          Property::Alignment, Property::Bounds, Property::ActivePage}) {
        ApplyControl(cv, p);
    }
}

void Win32Renderer::ApplyControl(ControlView& cv, Property property) {
    TControl& c = *cv.control;
    switch (property) {
        case Property::Caption:
            ApplyCaption(cv);
            if (c.Type() == ControlType::Label) ApplyBounds(cv);
            break;
        case Property::Visible:
        // Both cases recheck the whole form, since one flag or a page change can show or hide
        // other controls' windows, such as tab sheets.
        case Property::ActivePage:
            if (c.Type() == ControlType::PageControl) ApplyActivePage(cv);
            ApplyShowing(*cv.formView);
            break;
        case Property::Enabled:
            // ApplyEnabled walks every control of the form, not only this one.
            ApplyEnabled(*cv.formView);
            break;
        case Property::Checked:
            ApplyChecked(cv);
            break;
        case Property::Items:
            ApplyItems(cv);
            // Rebuilding a combo's list drops its selection, so the selection is set again right
            // after.
            ApplyItemIndex(cv);
            break;
        case Property::ItemIndex:
            ApplyItemIndex(cv);
            break;
        case Property::Position:
        case Property::Range:
            ApplyProgress(cv);
            break;
        case Property::Bounds:
        case Property::Alignment:
            ApplyBounds(cv);
            break;
        case Property::Font:
        case Property::Color:
            // Color shares the font path; a new font changes a label's measured size, so its
            // bounds are redone.
            ApplyFont(cv);
            ApplyBounds(cv);
            break;
        case Property::Kind:
            ApplyKind(cv);
            break;
        case Property::Default:
            if (c.Type() == ControlType::Button || c.Type() == ControlType::BitBtn) {
                // The last argument TRUE redraws the button with or without its default frame.
                SendMessageW(cv.window, BM_SETSTYLE,
                             c.IsDefault() ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
            }
            break;
        case Property::Style:
            if (c.Type() == ControlType::Label) {
                // SS_TYPEMASK clears the current static kind before one alignment kind is set;
                // only a left-aligned label chooses between wrapping (SS_LEFT) and not
                // (SS_LEFTNOWORDWRAP).
                LONG_PTR style = GetWindowLongPtrW(cv.window, GWL_STYLE) & ~LONG_PTR{SS_TYPEMASK};
                if (c.Alignment() == taRightJustify) {
                    style |= SS_RIGHT;
                } else if (c.Alignment() == taCenter) {
                    style |= SS_CENTER;
                } else {
                    style |= c.WordWrap() ? SS_LEFT : SS_LEFTNOWORDWRAP;
                }
                SetWindowLongPtrW(cv.window, GWL_STYLE, style);
                // WordWrap and Alignment change how the label is measured and placed, so bounds
                // are redone.
                ApplyBounds(cv);
            } else if (c.Type() == ControlType::Panel) {
                // A panel only needs a repaint for its style.
                InvalidateRect(cv.window, nullptr, TRUE);
            } else if (c.Type() == ControlType::Image) {
                ApplyPicture(cv);
            } else if (c.Type() == ControlType::DirectoryListBox && c.ItemHeight() > 0) {
                // Only a positive ItemHeight is sent; zero or less keeps the tree's own row
                // height.
                SendMessageW(cv.window, TVM_SETITEMHEIGHT, c.ItemHeight(), 0);
            } else if (c.Type() == ControlType::Edit) {
                // The hint, greyed inside the empty box (also while it has the keyboard).
                SendMessageW(cv.window, EM_SETCUEBANNER, TRUE,
                             reinterpret_cast<LPARAM>(Wide(c.TextHint()).c_str()));
            }
            break;
        case Property::TabOrder:
            // Tab order is applied through the z-order of the form's windows.
            ApplyZOrder(*cv.formView);
            break;
        default:
            break;
    }
}

void Win32Renderer::ApplyCaption(ControlView& cv) {
    TControl& c = *cv.control;
    switch (c.Type()) {
        case ControlType::Label:
            // A label's text is set inside ApplyBounds, because wrapping and the ellipsis depend
            // on its size and font.
            ApplyBounds(cv);  // the text shown depends on the size and font
            break;
        case ControlType::Button:
        case ControlType::BitBtn:
        case ControlType::CheckBox:
        case ControlType::RadioButton:
        case ControlType::Edit:
            // Compared first, so that a text already in the window, such as what the user just
            // typed into an edit, is not written back, which would move the caret and raise
            // another change notification.
            if (WindowText(cv.window) != Wide(c.Caption())) {
                SetWindowTextW(cv.window, Wide(c.Caption()).c_str());
            }
            break;
        case ControlType::GroupBox:
            SetWindowTextW(cv.window, Wide(c.Caption()).c_str());
            // The box's text and the frame's text are both set; the frame is the one that draws
            // it.
            SetWindowTextW(cv.frame, Wide(c.Caption()).c_str());
            break;
        case ControlType::TabSheet: {
            SetWindowTextW(cv.window, Wide(c.Caption()).c_str());
            if (!c.Parent()) break;
            ControlView* page = Find(*c.Parent());
            if (!page) break;
            // n becomes the tab index: the tab sheets before this one among the page control's
            // children, other child types skipped. E.g. children sheet A, panel, sheet B give B
            // the index 1.
            int n = 0;
            for (TControl* sheet : c.Form().ChildrenOf(c.Parent())) {
                if (sheet->Type() != ControlType::TabSheet) continue;
                if (sheet == &c) break;
                ++n;
            }
            const std::wstring text = CaptionText(c);
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            item.pszText = const_cast<wchar_t*>(text.c_str());
            SendMessageW(page->window, TCM_SETITEMW, n, reinterpret_cast<LPARAM>(&item));
            break;
        }
        case ControlType::ComboBox:
        case ControlType::DriveComboBox:
            // Only an editable drop-down shows the caption as its text; a drop-down list shows its
            // selected item, set by ApplyItemIndex.
            if ((GetWindowLongPtrW(cv.window, GWL_STYLE) & 3) == CBS_DROPDOWN &&
                WindowText(cv.window) != Wide(c.Caption())) {
                SetWindowTextW(cv.window, Wide(c.Caption()).c_str());
            }
            break;
        default:
            break;
    }
}

// Moves and sizes the window from the model, with its own geometry for sheets, labels and combos;
// the group box frame follows, and a page control's sheets are placed again in its new display
// area.
void Win32Renderer::ApplyBounds(ControlView& cv) {
    TControl& c = *cv.control;
    int x = c.Left(), y = c.Top();
    int w = std::max(c.Width(), 0), h = std::max(c.Height(), 0);
    if (c.Type() == ControlType::TabSheet) {
        // The display area of the page control.
        ControlView* page = c.Parent() ? Find(*c.Parent()) : nullptr;
        if (!page) return;
        const TControl& p = *page->control;
        RECT r{p.Left(), p.Top(), p.Left() + p.Width(), p.Top() + p.Height()};
        SendMessageW(page->window, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
        x = r.left;
        y = r.top;
        w = std::max<int>(r.right - r.left, 0);
        h = std::max<int>(r.bottom - r.top, 0);
    } else if (c.Type() == ControlType::Label) {
        // A label never cuts its text: one that does not wrap grows to the right, or to
        // the left when right-aligned, as far as its text needs (this font may be wider
        // than the layout's), up to its parent's edge; a longer text loses characters in
        // its middle to an ellipsis, so that its start and its end (a file's extension)
        // stay in sight. An auto-sized one that wraps keeps its width and takes the lines
        // it needs. A fixed-size wrapping label keeps its layout size.
        HDC dc = GetDC(cv.window);
        HGDIOBJ old = SelectObject(dc, cv.font ? cv.font : GetStockObject(DEFAULT_GUI_FONT));
        std::wstring text = Wide(c.Caption());
        // The wrapping width is at least 1, so a zero-width label still gets a rectangle to
        // measure in.
        if (c.WordWrap()) text = WrapAtBlanks(dc, text, std::max(w, 1));
        // With DT_CALCRECT a zero right edge lets DrawTextW widen r to the single line's width; a
        // wrap width stays and only the height is set.
        RECT r{0, 0, c.WordWrap() ? std::max(w, 1) : 0, 0};
        UINT flags = DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS;
        if (c.WordWrap()) flags |= DT_WORDBREAK;
        // An empty caption leaves r at zero size, so the label keeps its layout size.
        if (!text.empty()) DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, flags);
        int grown = w;
        // A fixed-size wrapping label skips all of this and keeps w and h.
        if (c.AutoSize() || !c.WordWrap()) {
            grown = c.WordWrap() ? w : std::max<int>(w, r.right - r.left);
            if (!c.WordWrap()) {
                // Parent width 100, Left 10, w 50, text needing 120: left-aligned, room is 90, so
                // grown becomes 90 and the text is ellipsized to 90. Right-aligned, room is Left +
                // w = 60, grown 60, and x becomes 10 + 50 - 60 = 0. Centered, room equals grown,
                // so it is never cut.
                const int room = c.Alignment() == taRightJustify ? c.Left() + w
                                 : c.Alignment() == taCenter     ? grown
                                                                 : RoomRightOf(c) - c.Left();
                if (grown > room) {
                    // Even with less room, the label never gets narrower than its layout width.
                    grown = std::max(room, w);
                    text = FitWithEllipsis(dc, text, grown);
                }
            }
        }
        SelectObject(dc, old);
        ReleaseDC(cv.window, dc);
        if (WindowText(cv.window) != text) SetWindowTextW(cv.window, text.c_str());
        if (c.AutoSize() || !c.WordWrap()) {
            // Right-aligned growth goes to the left, centered growth to both sides: w 50 grown to
            // 70 moves x 10 to the left.
            if (c.Alignment() == taRightJustify) x = c.Left() + w - grown;
            if (c.Alignment() == taCenter) x = c.Left() + (w - grown) / 2;
            w = grown;
            // The measured height only ever enlarges the layout height.
            h = std::max<int>(h, r.bottom - r.top);
        }
    } else if (c.Type() == ControlType::ComboBox || c.Type() == ControlType::DriveComboBox) {
        // The closed box is the layout's height; the list drops below it.
        const int field = std::max(h - 6, 8);
        // Index -1 addresses the selection field; index 0 sets the list items' height.
        SendMessageW(cv.window, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
        if (c.ItemHeight() > 0) SendMessageW(cv.window, CB_SETITEMHEIGHT, 0, c.ItemHeight());
        h = h + 200;
    }
    SetWindowPos(cv.window, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    if (cv.frame) SetWindowPos(cv.frame, nullptr, 0, 0, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    // Sheets sit in the page control's display area, so they follow its bounds.
    if (c.Type() == ControlType::PageControl) {
        for (TControl* sheet : c.Form().ChildrenOf(&c)) {
            if (ControlView* sv = Find(*sheet)) ApplyBounds(*sv);
        }
    }
}

// One HFONT per name, height, charset and style; the handles stay in fonts_ and are shared by
// every control using the same font.
HFONT Win32Renderer::FontFor(const TFont& font) {
    const std::string key = font.Name + "|" + std::to_string(font.Height) + "|" +
                            std::to_string(font.Charset) + "|" + std::to_string(font.Style);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    LOGFONTW lf{};
    lf.lfHeight = font.Height;
    lf.lfWeight = (font.Style & fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (font.Style & fsItalic) ? TRUE : FALSE;
    lf.lfUnderline = (font.Style & fsUnderline) ? TRUE : FALSE;
    lf.lfStrikeOut = (font.Style & fsStrikeOut) ? TRUE : FALSE;
    lf.lfCharSet = static_cast<BYTE>(font.Charset);
    lf.lfQuality = DEFAULT_QUALITY;
    const std::wstring face = Wide(font.Name);
    // lf is zero-initialised and at most LF_FACESIZE - 1 characters are copied, so the face name
    // stays terminated even when cut.
    wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    // Does the system have the face? If not, the message font of the system, at the
    // layout's height.
    LOGFONTW probe{};
    // DEFAULT_CHARSET with a face name enumerates that face in any charset, so only its presence
    // is tested.
    probe.lfCharSet = DEFAULT_CHARSET;
    wcsncpy(probe.lfFaceName, lf.lfFaceName, LF_FACESIZE - 1);
    bool found = false;
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExW(dc, &probe, &FontFound, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, dc);
    // A missing face is replaced by the system message font's face and charset, while height and
    // style stay the model's; if SystemParametersInfoW fails, the requested name is kept for GDI's
    // own font mapping.
    if (!found) {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof(metrics);
        if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
            wcsncpy(lf.lfFaceName, metrics.lfMessageFont.lfFaceName, LF_FACESIZE - 1);
            lf.lfCharSet = metrics.lfMessageFont.lfCharSet;
        }
    }
    HFONT handle = CreateFontIndirectW(&lf);
    fonts_[key] = handle;
    return handle;
}

void Win32Renderer::ApplyFont(ControlView& cv) {
    // The handle belongs to the cache in fonts_, not to the view, so the view never deletes it.
    cv.font = FontFor(cv.control->EffectiveFont());
    SendMessageW(cv.window, WM_SETFONT, reinterpret_cast<WPARAM>(cv.font), TRUE);
    if (cv.frame) SendMessageW(cv.frame, WM_SETFONT, reinterpret_cast<WPARAM>(cv.font), TRUE);
    // Tab heights depend on the font, so the sheets' display area is measured again.
    if (cv.control->Type() == ControlType::PageControl) {
        for (TControl* sheet : cv.control->Form().ChildrenOf(cv.control)) {
            if (ControlView* sv = Find(*sheet)) ApplyBounds(*sv);
        }
    }
}

void Win32Renderer::ApplyItems(ControlView& cv) {
    TControl& c = *cv.control;
    if (c.Type() == ControlType::ComboBox || c.Type() == ControlType::DriveComboBox) {
        // Drive items are turned into their shown text before comparing, so a changed volume label
        // also counts as a change.
        std::vector<std::string> shown;
        for (const auto& item : c.Items()) {
            shown.push_back(c.Type() == ControlType::DriveComboBox ? DriveText(item) : item);
        }
        // An unchanged list is not rebuilt, which keeps the current selection and edit text.
        if (shown == cv.shownItems) return;
        SendMessageW(cv.window, CB_RESETCONTENT, 0, 0);
        for (const auto& text : shown) {
            SendMessageW(cv.window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(text).c_str()));
        }
        cv.shownItems = std::move(shown);
    } else if (c.Type() == ControlType::DirectoryListBox) {
        // A directory list that is not a TDirectoryListBox puts every item at level 0.
        auto* list = dynamic_cast<TDirectoryListBox*>(&c);
        // Redraw is off during the rebuild so the emptied tree and each insert are not painted one
        // by one; the tree is invalidated once at the end.
        SendMessageW(cv.window, WM_SETREDRAW, FALSE, 0);
        SendMessageW(cv.window, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
        cv.treeItems.clear();
        std::vector<HTREEITEM> parents;  // the last item of each level
        const auto& items = c.Items();
        // Items come in tree order with a level each; parents[k] is the last item at level k, and
        // a level is clamped to at most one deeper than the item before. Levels 0, 1, 1, 2, 0 for
        // a to e put b and c under a, d under c, and e back at the root.
        for (int i = 0; i < static_cast<int>(items.size()); ++i) {
            const int level =
                std::clamp(list ? list->ItemLevel(i) : 0, 0, static_cast<int>(parents.size()));
            const std::wstring text = Wide(items[i]);
            TVINSERTSTRUCTW insert{};
            insert.hParent = level > 0 ? parents[level - 1] : TVI_ROOT;
            insert.hInsertAfter = TVI_LAST;
            insert.item.mask = TVIF_TEXT | TVIF_PARAM;
            insert.item.pszText = const_cast<wchar_t*>(text.c_str());
            // lParam holds the item's model index and treeItems[i] holds the same item, so model
            // index and tree item map both ways.
            insert.item.lParam = i;
            auto item = reinterpret_cast<HTREEITEM>(
                SendMessageW(cv.window, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
            parents.resize(level);
            parents.push_back(item);
            cv.treeItems.push_back(item);
        }
        // Drawn open: every folder of the chain shows what it holds.
        for (HANDLE item : cv.treeItems) {
            SendMessageW(cv.window, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
        }
        SendMessageW(cv.window, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(cv.window, nullptr, TRUE);
    }
}

void Win32Renderer::ApplyItemIndex(ControlView& cv) {
    TControl& c = *cv.control;
    // For the tree, an index outside the items selects nothing; for a combo, -1 removes the
    // selection.
    const int index = c.ItemIndex();
    if (c.Type() == ControlType::ComboBox || c.Type() == ControlType::DriveComboBox) {
        // An item already selected is not selected again.
        if (SendMessageW(cv.window, CB_GETCURSEL, 0, 0) != index) {
            SendMessageW(cv.window, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        }
        // In an editable combo the caption is put back after the selection changed the edit text.
        ApplyCaption(cv);
    } else if (c.Type() == ControlType::DirectoryListBox) {
        HANDLE item = index >= 0 && index < static_cast<int>(cv.treeItems.size())
                          ? cv.treeItems[static_cast<std::size_t>(index)]
                          : nullptr;
        // TVGN_CARET with a null item leaves no item selected; a real item is also scrolled into
        // view.
        SendMessageW(cv.window, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
        if (item) {
            SendMessageW(cv.window, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
        }
    }
}

void Win32Renderer::ApplyChecked(ControlView& cv) {
    TControl& c = *cv.control;
    if (c.Type() != ControlType::CheckBox && c.Type() != ControlType::RadioButton) return;
    const WPARAM state = c.Checked() ? BST_CHECKED : BST_UNCHECKED;
    // The check is written only when it differs from the button's current state.
    if (static_cast<WPARAM>(SendMessageW(cv.window, BM_GETCHECK, 0, 0)) != state) {
        SendMessageW(cv.window, BM_SETCHECK, state, 0);
    }
    // Only the checked radio button of a group is a tab stop, as in Windows dialogs.
    if (c.Type() == ControlType::RadioButton) {
        LONG_PTR style = GetWindowLongPtrW(cv.window, GWL_STYLE);
        style = c.Checked() ? (style | WS_TABSTOP) : (style & ~LONG_PTR{WS_TABSTOP});
        SetWindowLongPtrW(cv.window, GWL_STYLE, style);
    }
}

void Win32Renderer::ApplyKind(ControlView& cv) {
    TControl& c = *cv.control;
    if (c.Type() != ControlType::BitBtn) return;
    // The new icon is handed to the button before the old one is destroyed, so the button never
    // holds a freed icon; the view owns the current one.
    HICON glyph = CreateGlyph(c.Kind());
    SendMessageW(cv.window, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(glyph));
    if (cv.glyph) DestroyIcon(cv.glyph);
    cv.glyph = glyph;
}

void Win32Renderer::ApplyProgress(ControlView& cv) {
    TControl& c = *cv.control;
    if (c.Type() != ControlType::ProgressBar) return;
    // The range is set before the position, so the position is not clamped to the old range.
    SendMessageW(cv.window, PBM_SETRANGE32, static_cast<WPARAM>(c.Min()), c.Max());
    SendMessageW(cv.window, PBM_SETPOS, static_cast<WPARAM>(c.Position()), 0);
}

void Win32Renderer::ApplyActivePage(ControlView& cv) {
    TControl& c = *cv.control;
    // A page control without an active page keeps its current tab.
    if (c.Type() != ControlType::PageControl || !c.ActivePage()) return;
    int n = 0;
    for (TControl* sheet : c.Form().ChildrenOf(&c)) {
        if (sheet->Type() != ControlType::TabSheet) continue;
        if (sheet == c.ActivePage()) {
            // n counts only tab sheets among the children, matching the tab order built in
            // CreateControl.
            if (SendMessageW(cv.window, TCM_GETCURSEL, 0, 0) != n) {
                SendMessageW(cv.window, TCM_SETCURSEL, static_cast<WPARAM>(n), 0);
            }
            break;
        }
        ++n;
    }
}

void Win32Renderer::ApplyPicture(ControlView& cv) {
    TControl& c = *cv.control;
    HICON icon = nullptr;
    // Only the name "MAINICON" loads anything: the executable's icon resource at the control's
    // size, at least 16 by 16. Any other picture name clears the image.
    if (c.Picture() == "MAINICON") {
        icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON,
                                             std::max(c.Width(), 16), std::max(c.Height(), 16),
                                             LR_DEFAULTCOLOR));
    }
    SendMessageW(cv.window, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    // The old icon is freed only after the control holds the new one.
    if (cv.picture) DestroyIcon(cv.picture);
    cv.picture = icon;
}

// Which controls are on screen: their own Visible flag (a parent window hides its
// children), and for a tab sheet, being the active page of a visible page control.
void Win32Renderer::ApplyShowing(FormView& fv) {
    for (auto& [c, cv] : fv.controls) {
        bool show = c->Visible();
        if (c->Type() == ControlType::TabSheet) {
            const TControl* page = c->Parent();
            // A sheet's own Visible flag is ignored: it is shown exactly when its page control is
            // visible and it is the active page.
            show = page && page->ActivePage() == c && page->Visible();
        }
        const bool showing = (GetWindowLongPtrW(cv->window, GWL_STYLE) & WS_VISIBLE) != 0;
        // SW_SHOWNA shows without activating; windows whose WS_VISIBLE bit already matches are
        // left alone.
        if (show != showing) ShowWindow(cv->window, show ? SW_SHOWNA : SW_HIDE);
    }
}

void Win32Renderer::ApplyEnabled(FormView& fv) {
    for (auto& [c, cv] : fv.controls) {
        // EnableWindow is called only when the window's state differs from the model's.
        const bool enabled = c->EnabledInForm();
        if ((IsWindowEnabled(cv->window) != FALSE) != enabled) EnableWindow(cv->window, enabled);
        // The group box frame follows its box's state on every pass.
        if (cv->frame) EnableWindow(cv->frame, enabled);
    }
}

void Win32Renderer::Resync(TForm* form, TControl* control) {
    // Form and control are looked up by address; if the action destroyed either, nothing is found
    // and nothing is touched.
    FormView* fv = nullptr;
    for (auto& [f, view] : forms_) {
        if (f == form) fv = view.get();
    }
    if (!fv) return;
    auto it = fv->controls.find(control);
    if (it == fv->controls.end()) return;
    // updating_ stays raised for the whole resync, so the notifications these changes cause count
    // as the renderer's own, not the user's.
    ++updating_;
    ControlView& cv = *it->second;
    switch (control->Type()) {
        case ControlType::RadioButton:
            // A click can change which sibling the model checks, so every radio button with the
            // same parent is set from the model again.
            for (auto& [c, other] : fv->controls) {
                if (c->Type() == ControlType::RadioButton && c->Parent() == control->Parent()) {
                    ApplyChecked(*other);
                }
            }
            break;
        case ControlType::CheckBox:
            ApplyChecked(cv);
            break;
        case ControlType::ComboBox:
        case ControlType::DriveComboBox:
        case ControlType::DirectoryListBox:
            ApplyItemIndex(cv);
            break;
        case ControlType::Edit:
            // An edit's text is written back only where the model's caption differs from what the
            // window holds (see ApplyCaption).
            ApplyCaption(cv);
            break;
        case ControlType::PageControl:
            ApplyActivePage(cv);
            // A page change shows the new sheet and hides the old one, so showing is rechecked for
            // the form.
            ApplyShowing(*fv);
            break;
        default:
            break;
    }
    --updating_;
}

}  // namespace framework::win32
