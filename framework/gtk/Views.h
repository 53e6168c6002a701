#pragma once
// The views the GTK renderer keeps for each realized form and each of its controls, and
// the helpers its parts share. Private to framework/gtk.
//
// Main thread only.

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/Control.h"
#include "framework/Form.h"
#include "framework/gtk/GtkRenderer.h"

namespace framework::gtk {

struct GtkRenderer::FormView {
    GtkRenderer* owner = nullptr;
    TForm* form = nullptr;
    GtkWidget* window = nullptr;
    GtkWidget* root = nullptr;  // FixedBox of the client area
    std::unordered_map<const TControl*, std::unique_ptr<ControlView>> controls;
    std::string fontClass;
    bool placed = false;  // moved to the model's position at least once
    int appliedLeft = 0, appliedTop = 0;
};

struct GtkRenderer::ControlView {
    GtkRenderer* owner = nullptr;
    FormView* formView = nullptr;
    TControl* control = nullptr;
    GtkWidget* outer = nullptr;         // what sits in the parent's box
    GtkWidget* main = nullptr;          // caption, state and focus
    GtkWidget* box = nullptr;           // children's box (group box, panel, tab sheet)
    GtkWidget* frame = nullptr;         // group box and panel frame
    GtkWidget* glyph = nullptr;         // bitmap button icon
    GtkWidget* tabLabel = nullptr;      // tab sheet
    GtkTreeStore* store = nullptr;      // folder list: the tree of its items
    std::vector<std::string> rowPaths;  // folder list: each item's tree path
    std::string fontClass;
    std::string glyphClass;
};

// The program's icon at the given size: our pictures beside the executable, else the
// icon theme's. Null when none can be loaded; the caller owns the result.
GdkPixbuf* LoadProgramIcon(int width, int height);

// Replaces the style class `current` of `widget` by `wanted` (either may be empty).
void SwapClass(GtkWidget* widget, std::string& current, const std::string& wanted);

}  // namespace framework::gtk
