#pragma once
// Win32Renderer: draws the framework's forms as Win32 windows with the common controls
// (version 6, through the program's manifest) and feeds the user's input back into the
// model.
//
// Mapping:
// - A form is a top-level window of the class "TovanekForm" whose client area is the
//   form's client size (outer size minus TForm::kFrameWidth x kFrameHeight); the frame
//   around it is the system's. bsSingle and bsDialog forms have a fixed frame; the border
//   icons pick the caption buttons (no maximise unless biMaximize and sizeable).
// - Every control is a child window of its parent's window at its layout position and
//   size. Group boxes, panels and tab sheets are container windows ("TovanekBox") that
//   pass their children's notifications up to the form; a group box draws its frame with
//   a BS_GROUPBOX button behind the children, a panel its bevels. A tab sheet is a
//   container over the display area of its page control (a tab control), shown while it
//   is the active page.
// - Labels are static controls. Auto-sized labels grow to their text (to the left when
//   right-aligned, as the VCL's label does); word-wrapped labels keep their width and
//   take the lines they need. Colours of own fonts (green, red) are honoured.
// - Bitmap buttons show a 16 x 16 glyph of our own drawing for their kind (OK: a check
//   mark, Cancel: a cross, Help: a question mark, Ignore: a link arrow) beside the
//   caption. "&" is the mnemonic in buttons, check boxes, radio buttons, group boxes and
//   tabs; labels show their text as it is.
// - The keyboard goes through IsDialogMessage: Tab moves through the controls in the
//   layout's tab order, Alt+letter presses the control with that mnemonic, Enter presses
//   the default button (unless a push button has the focus, which takes it; the folder
//   list takes Enter to open the selected folder), Esc the cancel button.
// - The folder list is a tree view of the model's items, drawn open and indented by
//   depth; a double click or Enter chooses that folder. The drive combo shows each drive
//   in upper case with its volume label where it has one.
// - Fonts: the form's or control's font by name and height where the system has it,
//   else the system's message font at the same height.
//
// Message boxes are MessageBoxW with the flags as given, owned by our active window;
// every other window of the program is disabled while the box is up.
//
// Text: the model's strings are UTF-8; every text goes to the system and comes back from
// it (an edit's text) through the wide (W) functions, so it shows the same whatever the
// system's code page. A label that does not wrap grows up to its parent's edge; a longer
// text loses its middle to "…", keeping its start and its end. An edit with a text hint
// shows it greyed while empty (its cue banner, version 6 of the common controls).
//
// Main thread only (the thread that created it).

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/Renderer.h"
#include "framework/Types.h"

#include "framework/win32/WindowsApi.h"

namespace framework::win32 {

class Win32Renderer : public Renderer {
  public:
    // Registers the window classes and loads the common controls.
    Win32Renderer();
    ~Win32Renderer() override;

    void PropertyChanged(TForm& form, TControl* control, Property property) override;
    void RealizeForm(TForm& form) override;
    void DestroyForm(TForm& form) override;
    void ShowForm(TForm& form, bool modal) override;
    void HideForm(TForm& form) override;
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override;
    void ShowMessage(const std::string& text, const std::string& caption) override;
    bool ProcessEvents() override;
    bool DispatchWindowMessage(const platform::Msg& msg) override;
    void WaitForWork(std::optional<std::chrono::milliseconds> timeout) override;
    TSize ScreenSize() override;
    void SetFocus(TForm& form, TControl* control) override;
    void Repaint(TForm& form) override;

    // For tests: the top-level window of a realized form, and the window of a control.
    HWND WindowOf(const TForm& form) const;
    HWND WindowOf(const TControl& control) const;

    struct ControlView;
    struct FormView;

    // Window procedures (public for the class registration only).
    static LRESULT CALLBACK FormProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK BoxProc(HWND, UINT, WPARAM, LPARAM);

  private:
    // Forms (FormViews.cpp).
    FormView* Find(const TForm& form) const;
    ControlView* Find(const TControl& control) const;
    ControlView* FindById(FormView& fv, int id) const;
    void ApplyForm(FormView& fv, Property property);
    void ApplyFormGeometry(FormView& fv);
    void ApplyFormStyle(FormView& fv);
    LRESULT HandleFormMessage(FormView& fv, UINT msg, WPARAM wp, LPARAM lp);
    void HandleCommand(FormView& fv, int id, int code, HWND from);
    LRESULT HandleNotify(FormView& fv, NMHDR& header);
    void ApplyZOrder(FormView& fv);
    HWND ParentWindowOf(FormView& fv, const TControl& control) const;

    // Controls (ControlViews.cpp).
    void CreateControl(FormView& fv, TControl& control);
    void DestroyControlWindows(ControlView& cv);
    void ApplyAll(ControlView& cv);
    void ApplyControl(ControlView& cv, Property property);
    void ApplyCaption(ControlView& cv);
    void ApplyBounds(ControlView& cv);
    void ApplyFont(ControlView& cv);
    void ApplyItems(ControlView& cv);
    void ApplyItemIndex(ControlView& cv);
    void ApplyChecked(ControlView& cv);
    void ApplyKind(ControlView& cv);
    void ApplyProgress(ControlView& cv);
    void ApplyActivePage(ControlView& cv);
    void ApplyPicture(ControlView& cv);
    void ApplyShowing(FormView& fv);
    void ApplyEnabled(FormView& fv);
    void Resync(TForm* form, TControl* control);
    HFONT FontFor(const TFont& font);

    // Dialogs (Dialogs.cpp): windows disabled while a box or modal form is up.
    std::vector<HWND> DisableOtherWindows(HWND keep);
    static void EnableWindows(const std::vector<HWND>& windows);
    HWND DialogOwner() const;

    // The event pump (EventPump.cpp): the dialog keyboard and translation, then dispatch.
    bool PreTranslate(MSG& msg);
    void Dispatch(MSG& msg);

    std::unordered_map<const TForm*, std::unique_ptr<FormView>> forms_;
    std::unordered_map<std::string, HFONT> fonts_;
    std::vector<HWND> modalDisabled_;
    int updating_ = 0;  // > 0 while we change windows ourselves: their notifications are ours
    int nextId_ = 100;
};

}  // namespace framework::win32
