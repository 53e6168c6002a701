#pragma once
// What the Win32 renderer keeps per form and per control, and the small helpers its
// four parts share (text conversion, glyphs, window classes). It includes every framework
// header the renderer needs ahead of <windows.h> (see WindowsApi.h). Main thread only.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/Application.h"
#include "framework/Control.h"
#include "framework/DirectoryListBox.h"
#include "framework/Form.h"

#include "framework/win32/Win32Renderer.h"

namespace framework::win32 {

inline constexpr wchar_t kFormClass[] = L"TovanekForm";
inline constexpr wchar_t kBoxClass[] = L"TovanekBox";

struct Win32Renderer::FormView {
    Win32Renderer* owner = nullptr;
    TForm* form = nullptr;
    HWND window = nullptr;
    std::unordered_map<const TControl*, std::unique_ptr<ControlView>> controls;
    bool shown = false;
    bool modal = false;
    HFONT font = nullptr;
};

struct Win32Renderer::ControlView {
    Win32Renderer* owner = nullptr;
    FormView* formView = nullptr;
    TControl* control = nullptr;
    int id = 0;
    HWND window = nullptr;  // what sits in the parent window (a container for boxes)
    HWND frame = nullptr;   // group box: the BS_GROUPBOX button behind the children
    HFONT font = nullptr;   // not owned (the renderer's font cache)
    HICON glyph = nullptr;  // bitmap button glyph, owned
    HICON picture = nullptr;
    std::vector<int> treeLevels;          // folder list: the level of each item
    std::vector<HANDLE> treeItems;        // folder list: HTREEITEM of each item
    std::vector<std::string> shownItems;  // combos: the texts on screen
};

// The model's text (UTF-8) to UTF-16 for the system's wide functions, and back.
std::wstring Wide(const std::string& text);
std::string Narrow(const std::wstring& text);
std::wstring WindowText(HWND window);

// The 16 x 16 glyph of a bitmap button kind, or null for bkCustom. The caller owns it.
HICON CreateGlyph(TBitBtnKind kind);

// A COLORREF for a model colour (system colours resolved).
COLORREF ColorOf(TColor color);

}  // namespace framework::win32
