// The control views of the GTK renderer: the widget made for each control, kept in line
// with the model's properties, and the widgets' signals turned into the user's actions.

#include <algorithm>
#include <string>
#include <vector>

#include "framework/DirectoryListBox.h"
#include "framework/gtk/FixedBox.h"
#include "framework/gtk/GtkRenderer.h"
#include "framework/gtk/Views.h"

namespace framework::gtk {

namespace {

// Column numbers of the folder list's tree store: the icon name, the shown text, and the item's
// position in the model's Items. kColCount is the column count given to gtk_tree_store_new, whose
// type list (string, string, int) must stay in this order.
enum FolderColumn { kColIcon, kColText, kColIndex, kColCount };

// "&x" is the VCL's mnemonic, "&&" a literal ampersand; GTK uses "_x" and "__".
std::string MnemonicText(const std::string& caption) {
    // Built one character at a time. For example "Save && &Exit" becomes "Save & _Exit", and "a_b"
    // becomes "a__b".
    std::string out;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        const char c = caption[i];
        // A '&' that is the last character has nothing to mark, so it is dropped. "Go&" becomes
        // "Go".
        if (c == '&') {
            if (i + 1 < caption.size() && caption[i + 1] == '&') {
                out += '&';
                ++i;
            } else if (i + 1 < caption.size()) {
                out += '_';
            }
        } else if (c == '_') {
            // Doubled so that GTK shows an underscore already in the caption as text and does not
            // take it as a mnemonic.
            out += "__";
        } else {
            out += c;
        }
    }
    return out;
}

// Only these types have their caption passed through MnemonicText. A Label shows its caption as it
// is, and an Edit's or a combo's caption is its text content.
bool UsesMnemonic(ControlType t) {
    return t == ControlType::Button || t == ControlType::BitBtn || t == ControlType::CheckBox ||
           t == ControlType::RadioButton || t == ControlType::GroupBox ||
           t == ControlType::TabSheet;
}

// An icon-theme name plus the CSS class put on the image. Both are null when the kind has no
// glyph.
struct Glyph {
    const char* icon;
    const char* cssClass;
};

// bkCustom leaves the switch and returns the null pair, so ApplyKind then removes the button's
// image.
Glyph GlyphOf(TBitBtnKind kind) {
    switch (kind) {
        case bkOK:
        case bkYes:
            return {"object-select-symbolic", "tvk-glyph-ok"};
        case bkCancel:
        case bkNo:
        case bkClose:
            return {"window-close-symbolic", "tvk-glyph-cancel"};
        case bkHelp:
            return {"help-browser-symbolic", "tvk-glyph-help"};
        case bkAbort:
            return {"process-stop-symbolic", "tvk-glyph-cancel"};
        case bkRetry:
            return {"view-refresh-symbolic", "tvk-glyph-ok"};
        case bkIgnore:
            return {"insert-link-symbolic", "tvk-glyph-ignore"};
        case bkAll:
            return {"edit-select-all-symbolic", "tvk-glyph-ok"};
        case bkCustom:
            break;
    }
    return {nullptr, nullptr};
}

}  // namespace

// Builds the widgets for one control. main is the widget that holds the state and sends the
// signals, outer is the one placed in the parent container, box (for a container) receives the
// children, and frame draws a border. The view is stored in fv.controls before AttachToParent,
// which looks up the parent's view there. A parent with no view yet makes the child go to the
// form's root.
void GtkRenderer::CreateControl(FormView& fv, TControl& control) {
    auto cv = std::make_unique<ControlView>();
    cv->owner = this;
    cv->formView = &fv;
    cv->control = &control;
    // Taken before cv is moved into the map. The signal handlers keep this pointer, so it is valid
    // only while the view stays in fv.controls.
    ControlView* raw = cv.get();
    switch (control.Type()) {
        case ControlType::Label:
            cv->main = cv->outer = gtk_label_new(nullptr);
            // Keeps the text at the top when the label is given more height than its text needs.
            gtk_label_set_yalign(GTK_LABEL(cv->main), 0.0f);
            break;
        case ControlType::Button:
        case ControlType::BitBtn:
            cv->main = cv->outer = gtk_button_new_with_label("");
            gtk_button_set_use_underline(GTK_BUTTON(cv->main), TRUE);
            // Without can-default, gtk_window_set_default (Property::Default) could not make this
            // button the window's default.
            gtk_widget_set_can_default(cv->main, TRUE);
            gtk_widget_set_receives_default(cv->main, TRUE);  // focused, Enter presses it
            g_signal_connect(cv->main, "clicked", G_CALLBACK(OnClicked), raw);
            break;
        case ControlType::Edit:
            cv->main = cv->outer = gtk_entry_new();
            // A small natural width, so that the entry's size comes from the size request set in
            // ApplyBounds.
            gtk_entry_set_width_chars(GTK_ENTRY(cv->main), 1);
            g_signal_connect(cv->main, "changed", G_CALLBACK(OnEntryChanged), raw);
            break;
        case ControlType::CheckBox:
            cv->main = cv->outer = gtk_check_button_new_with_label("");
            gtk_button_set_use_underline(GTK_BUTTON(cv->main), TRUE);
            g_signal_connect(cv->main, "toggled", G_CALLBACK(OnToggled), raw);
            break;
        case ControlType::RadioButton: {
            // Radio buttons with the same parent are one group.
            GtkRadioButton* group = nullptr;
            // Takes the first radio button already made under the same parent. The control being
            // built is not in fv.controls yet, so it cannot find itself. With no match, group
            // stays null and a new group starts.
            for (auto& [c, other] : fv.controls) {
                if (c->Type() == ControlType::RadioButton && c->Parent() == control.Parent()) {
                    group = GTK_RADIO_BUTTON(other->main);
                    break;
                }
            }
            cv->main = cv->outer = gtk_radio_button_new_with_label_from_widget(group, "");
            gtk_button_set_use_underline(GTK_BUTTON(cv->main), TRUE);
            g_signal_connect(cv->main, "toggled", G_CALLBACK(OnToggled), raw);
            break;
        }
        case ControlType::ComboBox:
        case ControlType::DriveComboBox:
            // A drop-down list, and every drive combo, has no entry to type in. The other combos
            // get an entry, whose text OnComboChanged sends as typed text.
            cv->main = cv->outer =
                control.Style() == csDropDownList || control.Type() == ControlType::DriveComboBox
                    ? gtk_combo_box_text_new()
                    : gtk_combo_box_text_new_with_entry();
            gtk_widget_set_focus_on_click(cv->main, TRUE);
            // Long items (deep mount points) are shortened rather than widening the box,
            // and the rows carry no extra padding, so the box keeps its layout size.
            if (GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(cv->main))) {
                for (GList* it = cells; it; it = it->next) {
                    g_object_set(it->data, "ypad", 0, "ellipsize", PANGO_ELLIPSIZE_END,
                                 "width-chars", 1, nullptr);
                }
                g_list_free(cells);
            }
            g_signal_connect(cv->main, "changed", G_CALLBACK(OnComboChanged), raw);
            break;
        case ControlType::ProgressBar:
            cv->main = cv->outer = gtk_progress_bar_new();
            break;
        case ControlType::GroupBox:
        case ControlType::Panel:
            // The FixedBox is both what gets placed and where the children go. The frame sits in
            // it at 0,0 and is main, so ApplyBounds and the Style property size and shade the
            // frame.
            cv->outer = cv->box = FixedBoxNew();
            cv->frame = gtk_frame_new(nullptr);
            if (control.Type() == ControlType::GroupBox) {
                gtk_style_context_add_class(gtk_widget_get_style_context(cv->frame),
                                            "tvk-groupbox");
                // An empty label widget here. ApplyCaption later sets its text with a mnemonic.
                gtk_frame_set_label_widget(GTK_FRAME(cv->frame), gtk_label_new(""));
                gtk_label_set_use_underline(
                    GTK_LABEL(gtk_frame_get_label_widget(GTK_FRAME(cv->frame))), TRUE);
                gtk_widget_show(gtk_frame_get_label_widget(GTK_FRAME(cv->frame)));
            }
            // The frame is decoration only and takes no keyboard focus.
            gtk_widget_set_can_focus(cv->frame, FALSE);
            FixedBoxPlace(cv->box, cv->frame, 0, 0);
            gtk_widget_show(cv->frame);
            cv->main = cv->frame;
            break;
        case ControlType::TabSheet:
            // A sheet is a bare FixedBox for its children. Its tabLabel becomes the notebook tab
            // when AttachToParent appends it to a page control.
            cv->outer = cv->box = FixedBoxNew();
            cv->main = cv->box;
            cv->tabLabel = gtk_label_new("");
            gtk_label_set_use_underline(GTK_LABEL(cv->tabLabel), TRUE);
            gtk_widget_show(cv->tabLabel);
            break;
        case ControlType::PageControl:
            cv->main = cv->outer = gtk_notebook_new();
            // Many tabs then scroll instead of widening the notebook.
            gtk_notebook_set_scrollable(GTK_NOTEBOOK(cv->main), TRUE);
            g_signal_connect(cv->main, "switch-page", G_CALLBACK(OnSwitchPage), raw);
            break;
        case ControlType::Image:
            cv->main = cv->outer = gtk_image_new();
            break;
        case ControlType::DirectoryListBox: {
            // One row per item, laid out as the FolderColumn columns.
            cv->store = gtk_tree_store_new(kColCount, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_INT);
            cv->main = gtk_tree_view_new_with_model(GTK_TREE_MODEL(cv->store));
            GtkTreeView* tv = GTK_TREE_VIEW(cv->main);
            gtk_tree_view_set_headers_visible(tv, FALSE);
            gtk_tree_view_set_enable_search(tv, FALSE);
            // A single click only moves the selection. Activating a row, for example by a
            // double-click or Enter, reaches OnRowActivated, which tells the model.
            gtk_tree_view_set_activate_on_single_click(tv, FALSE);
            // The items are a tree (each folder of the chain inside the one before it);
            // drawn fully open without expanders, it is the indented list of the VCL.
            gtk_tree_view_set_show_expanders(tv, FALSE);
            gtk_tree_view_set_level_indentation(tv, 10);
            GtkTreeViewColumn* col = gtk_tree_view_column_new();
            GtkCellRenderer* icon = gtk_cell_renderer_pixbuf_new();
            GtkCellRenderer* text = gtk_cell_renderer_text_new();
            g_object_set(text, "ypad", 0, nullptr);
            g_object_set(icon, "ypad", 0, nullptr);
            gtk_tree_view_column_pack_start(col, icon, FALSE);
            gtk_tree_view_column_pack_start(col, text, TRUE);
            gtk_tree_view_column_add_attribute(col, icon, "icon-name", kColIcon);
            gtk_tree_view_column_add_attribute(col, text, "text", kColText);
            gtk_tree_view_append_column(tv, col);
            g_signal_connect(cv->main, "row-activated", G_CALLBACK(OnRowActivated), raw);
            // The tree view is wrapped, so outer (the placed widget) is the scrolled window. main
            // is shown here because Property::Visible acts on outer only.
            cv->outer = gtk_scrolled_window_new(nullptr, nullptr);
            gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(cv->outer), GTK_SHADOW_IN);
            gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(cv->outer), GTK_POLICY_AUTOMATIC,
                                           GTK_POLICY_AUTOMATIC);
            gtk_container_add(GTK_CONTAINER(cv->outer), cv->main);
            gtk_widget_show(cv->main);
            break;
        }
    }
    // A label is set to its natural size before it is placed. ApplyBounds sets this again and
    // clears it when a label is ellipsized.
    if (control.Type() == ControlType::Label) FixedBoxSetNatural(cv->outer, true);
    fv.controls[&control] = std::move(cv);
    AttachToParent(fv, *raw);
}

// Puts outer into the container it belongs in. Runs at creation and on Property::Parent. Returns
// early when the widget already sits in that container, so a repeat call keeps its place.
void GtkRenderer::AttachToParent(FormView& fv, ControlView& cv) {
    TControl* parent = cv.control->Parent();
    ControlView* pv = nullptr;
    if (parent) {
        auto it = fv.controls.find(parent);
        if (it != fv.controls.end()) pv = it->second.get();
    }
    GtkWidget* current = gtk_widget_get_parent(cv.outer);
    if (cv.control->Type() == ControlType::TabSheet && pv &&
        parent->Type() == ControlType::PageControl) {
        if (current == pv->main) return;
        if (current) {
            // gtk_container_remove drops the container's reference, which may be the only one. The
            // extra reference keeps the widget alive until it is re-added.
            g_object_ref(cv.outer);
            gtk_container_remove(GTK_CONTAINER(current), cv.outer);
        }
        // Pages are appended, so the tab order follows the order in which sheets are attached to
        // the page control.
        gtk_notebook_append_page(GTK_NOTEBOOK(pv->main), cv.outer, cv.tabLabel);
        if (current) g_object_unref(cv.outer);
        // A page is always drawn when its control is; only the page control hides.
        gtk_widget_show(cv.outer);
        return;
    }
    // A parent without a box (a button, for example) or without a view sends the control to the
    // form's root.
    GtkWidget* box = (pv && pv->box) ? pv->box : fv.root;
    if (current == box) return;
    if (current) {
        g_object_ref(cv.outer);
        gtk_container_remove(GTK_CONTAINER(current), cv.outer);
        FixedBoxPlace(box, cv.outer, cv.control->Left(), cv.control->Top());
        g_object_unref(cv.outer);
    } else {
        FixedBoxPlace(box, cv.outer, cv.control->Left(), cv.control->Top());
    }
}

// The order matters. Font and Caption come before Bounds, because a label's size is measured from
// its text in its font. Items come before ItemIndex. Position is not listed, but Range runs
// ApplyProgress, which reads Position too.
void GtkRenderer::ApplyAll(ControlView& cv) {
    for (Property p : {Property::Font, Property::Caption, Property::Items, Property::ItemIndex,
                       Property::Checked, Property::Range, Property::Kind, Property::Default,
                       Property::Style, Property::Enabled, Property::Visible, Property::Alignment,
                       Property::Bounds, Property::ActivePage}) {
        ApplyControl(cv, p);
    }
}

// Turns one changed model property into widget calls. Several properties also call ApplyBounds,
// because a label's size depends on its caption, font, wrapping and parent.
void GtkRenderer::ApplyControl(ControlView& cv, Property property) {
    TControl& c = *cv.control;
    switch (property) {
        case Property::Caption:
            ApplyCaption(cv);
            if (c.Type() == ControlType::Label) ApplyBounds(cv);
            break;
        case Property::Visible:
            // A sheet's own Visible is not applied, because the notebook page is always shown (see
            // AttachToParent).
            if (c.Type() != ControlType::TabSheet) gtk_widget_set_visible(cv.outer, c.Visible());
            break;
        case Property::Enabled:
            gtk_widget_set_sensitive(cv.outer, c.Enabled());
            break;
        case Property::Checked:
            ApplyChecked(cv);
            break;
        case Property::Items:
            ApplyItems(cv);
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
            ApplyFont(cv);
            ApplyBounds(cv);
            break;
        case Property::Kind:
            ApplyKind(cv);
            break;
        case Property::Default:
            // Only a button can be the window's default. A control whose IsDefault is false
            // changes nothing here.
            if (GTK_IS_BUTTON(cv.main) && c.IsDefault()) {
                gtk_window_set_default(GTK_WINDOW(cv.formView->window), cv.main);
            }
            break;
        case Property::ActivePage:
            ApplyActivePage(cv);
            break;
        case Property::Parent:
            AttachToParent(*cv.formView, cv);
            ApplyBounds(cv);
            break;
        case Property::Style:
            if (c.Type() == ControlType::Label) {
                gtk_label_set_line_wrap(GTK_LABEL(cv.main), c.WordWrap());
                // With wrapping on, a max of one character keeps the label's natural width from
                // growing with its text, so the width request from ApplyBounds decides where lines
                // break. -1 removes that limit.
                gtk_label_set_max_width_chars(GTK_LABEL(cv.main), c.WordWrap() ? 1 : -1);
                ApplyBounds(cv);
            } else if (c.Type() == ControlType::Panel) {
                // No bevel gives no shadow. An outer bevel that is lowered gives etched-in, and
                // any other bevel gives etched-out. For example, BevelOuter raised with BevelInner
                // none gives etched-out.
                const bool bevel = c.BevelInner() != bvNone || c.BevelOuter() != bvNone;
                gtk_frame_set_shadow_type(GTK_FRAME(cv.frame), !bevel
                                                                   ? GTK_SHADOW_NONE
                                                                   : (c.BevelOuter() == bvLowered
                                                                          ? GTK_SHADOW_ETCHED_IN
                                                                          : GTK_SHADOW_ETCHED_OUT));
            } else if (c.Type() == ControlType::Image) {
                ApplyPicture(cv);
            } else if (c.Type() == ControlType::Edit) {
                gtk_entry_set_placeholder_text(GTK_ENTRY(cv.main), c.TextHint().c_str());
            }
            break;
        case Property::TabOrder:
            // Tab order is a property of the whole form, so the whole focus chain is rebuilt.
            ApplyFocusChain(*cv.formView);
            break;
        default:
            break;
    }
}

// Writes the caption in the way each widget type shows text.
void GtkRenderer::ApplyCaption(ControlView& cv) {
    TControl& c = *cv.control;
    const std::string text = UsesMnemonic(c.Type()) ? MnemonicText(c.Caption()) : c.Caption();
    switch (c.Type()) {
        case ControlType::Label:
            gtk_label_set_text(GTK_LABEL(cv.main), text.c_str());
            break;
        case ControlType::Button:
        case ControlType::BitBtn:
        case ControlType::CheckBox:
        case ControlType::RadioButton:
            gtk_button_set_label(GTK_BUTTON(cv.main), text.c_str());
            break;
        case ControlType::Edit:
            // The text is compared first, so a Resync after the user's own typing does not rewrite
            // the entry they are typing in. The caption goes in raw, without mnemonic conversion.
            if (c.Caption() != gtk_entry_get_text(GTK_ENTRY(cv.main))) {
                gtk_entry_set_text(GTK_ENTRY(cv.main), c.Caption().c_str());
            }
            break;
        case ControlType::GroupBox:
            gtk_label_set_text_with_mnemonic(
                GTK_LABEL(gtk_frame_get_label_widget(GTK_FRAME(cv.frame))), text.c_str());
            break;
        case ControlType::TabSheet:
            gtk_label_set_text_with_mnemonic(GTK_LABEL(cv.tabLabel), text.c_str());
            break;
        case ControlType::ComboBox:
        case ControlType::DriveComboBox:
            // A combo without an entry shows only its active item, so there is no caption to
            // write.
            if (gtk_combo_box_get_has_entry(GTK_COMBO_BOX(cv.main))) {
                GtkWidget* entry = gtk_bin_get_child(GTK_BIN(cv.main));
                if (c.Caption() != gtk_entry_get_text(GTK_ENTRY(entry))) {
                    gtk_entry_set_text(GTK_ENTRY(entry), c.Caption().c_str());
                }
            }
            break;
        default:
            break;
    }
}

namespace {

// The width of the client area a control sits in: its parent's, or the form's.
int RoomRightOf(const TControl& c) {
    // The notebook sizes its pages, so a control on a tab sheet measures against the page control
    // that holds the sheet. With no parent, the form's client width is used.
    const TControl* parent = c.Parent();
    if (parent && parent->Type() == ControlType::TabSheet) parent = parent->Parent();
    return parent ? parent->Width() : c.Form().ClientWidth();
}

}  // namespace

// Sizes and places outer from the model's bounds. Labels are given special treatment for
// alignment, wrapping and overflow.
void GtkRenderer::ApplyBounds(ControlView& cv) {
    TControl& c = *cv.control;
    if (c.Type() == ControlType::TabSheet) return;  // the notebook sizes its pages
    GtkWidget* parent = gtk_widget_get_parent(cv.outer);
    // A negative width or height is taken as 0.
    const int w = std::max(c.Width(), 0);
    const int h = std::max(c.Height(), 0);
    int x = c.Left();
    if (c.Type() == ControlType::Label) {
        GtkLabel* label = GTK_LABEL(cv.main);
        gtk_label_set_xalign(label, c.Alignment() == taRightJustify ? 1.0f
                                    : c.Alignment() == taCenter     ? 0.5f
                                                                    : 0.0f);
        FixedBoxSetNatural(cv.outer, true);
        if (c.WordWrap()) {
            // A wrapping label keeps its width and takes the lines it needs. Lines break at
            // blanks: a run of text without blanks moves to the next line whole, unless it
            // is wider than the label by itself. (Left to Pango, Japanese text would break
            // between any two characters, and a run of blanks meant to end a line would
            // not end it when this font is narrower than the layout's.)
            PangoAttrList* attrs = pango_attr_list_new();
            const std::string& text = c.Caption();
            // i and end are byte offsets into the UTF-8 caption, which is what Pango attribute
            // ranges use. Only ' ' and '\n' count as blanks.
            std::size_t i = 0;
            while (i < text.size()) {
                if (text[i] == ' ' || text[i] == '\n') {
                    ++i;
                    continue;
                }
                std::size_t end = i;
                while (end < text.size() && text[end] != ' ' && text[end] != '\n') ++end;
                PangoLayout* run =
                    gtk_widget_create_pango_layout(cv.main, text.substr(i, end - i).c_str());
                int runWidth = 0;
                pango_layout_get_pixel_size(run, &runWidth, nullptr);
                g_object_unref(run);
                // A run is kept whole only if it fits the label by itself. For example, with w =
                // 100, a 30 px run gets allow-breaks false, while a 150 px run stays breakable, so
                // Pango may split it.
                if (runWidth <= w) {
                    PangoAttribute* keep = pango_attr_allow_breaks_new(FALSE);
                    keep->start_index = static_cast<guint>(i);
                    keep->end_index = static_cast<guint>(end);
                    pango_attr_list_insert(attrs, keep);
                }
                i = end;
            }
            gtk_label_set_attributes(label, attrs);
            pango_attr_list_unref(attrs);
            // The width is fixed and the height is -1, so the label takes as many lines as its
            // text needs. The model's height is not used here.
            gtk_widget_set_size_request(cv.outer, w, -1);
        } else {
            // Any other label grows with its text: to the right, or to the left when it is
            // right-aligned (the edge that stays put). Where its parent ends first, the
            // text ends in "…" on a character boundary instead of being cut by the edge.
            GtkLabel* text = GTK_LABEL(cv.main);
            // The ellipsizing and the size request from an earlier pass are cleared first, so the
            // natural width measured next is that of the whole text.
            gtk_label_set_ellipsize(text, PANGO_ELLIPSIZE_NONE);
            gtk_widget_set_size_request(cv.outer, -1, -1);
            int natural = 0;
            gtk_widget_get_preferred_width(cv.outer, nullptr, &natural);
            int grown = std::max(w, natural);
            // Room for a right-justified label runs from the parent's left edge to the label's
            // right edge (Left + w). A centred label is never limited, because room equals grown.
            // A left label has from Left to its parent's right edge. Example: parent 300, Left
            // 220, w 50, natural 120 gives room 80, so grown is max(80, 50) = 80, and since 120 >
            // 80 the text is ellipsized.
            const int room = c.Alignment() == taRightJustify ? c.Left() + w
                             : c.Alignment() == taCenter     ? grown
                                                             : RoomRightOf(c) - c.Left();
            if (grown > room) {
                grown = std::max(room, w);
                if (natural > grown) {
                    gtk_label_set_ellipsize(text, PANGO_ELLIPSIZE_END);
                    FixedBoxSetNatural(cv.outer, false);  // exactly the room, not its text
                }
            }
            // The right edge stays at Left + w. Example: Left 200, w 50, grown 80 gives x = 170.
            // For a centre label, Left 100, w 50, grown 90 gives x = 80.
            if (c.Alignment() == taRightJustify) x = c.Left() + w - grown;
            if (c.Alignment() == taCenter) x = c.Left() + (w - grown) / 2;
            gtk_widget_set_size_request(cv.outer, grown, h);
        }
    } else {
        gtk_widget_set_size_request(cv.outer, w, h);
        // The frame inside a group box or panel is sized too, so its border covers the whole box.
        if (cv.frame) gtk_widget_set_size_request(cv.frame, w, h);
    }
    // The widget is only moved when it sits in a GtkFixed. A notebook page is placed by the
    // notebook.
    if (parent && GTK_IS_FIXED(parent)) FixedBoxPlace(parent, cv.outer, x, c.Top());
}

void GtkRenderer::ApplyFont(ControlView& cv) {
    // Everything inside the placed widget (a button's label, a notebook's tabs, the
    // folder list's rows) inherits the class's font.
    SwapClass(cv.outer, cv.fontClass, style_.FontClass(cv.control->EffectiveFont()));
}

// Rebuilds the list from the model's Items on every call, and then ApplyControl applies ItemIndex
// again.
void GtkRenderer::ApplyItems(ControlView& cv) {
    TControl& c = *cv.control;
    if (c.Type() == ControlType::ComboBox || c.Type() == ControlType::DriveComboBox) {
        GtkComboBoxText* combo = GTK_COMBO_BOX_TEXT(cv.main);
        gtk_combo_box_text_remove_all(combo);
        for (const auto& item : c.Items()) gtk_combo_box_text_append_text(combo, item.c_str());
    } else if (c.Type() == ControlType::DirectoryListBox) {
        // Null when the control is not a TDirectoryListBox. Every row is then top level with the
        // closed-folder icon.
        auto* list = dynamic_cast<TDirectoryListBox*>(&c);
        gtk_tree_store_clear(cv.store);
        cv.rowPaths.clear();
        const auto& items = c.Items();
        std::vector<GtkTreeIter> parents;  // the last row of each level
        for (int i = 0; i < static_cast<int>(items.size()); ++i) {
            // Items before ChainLength are the folders of the chain and get the open-folder icon.
            const bool chain = list && i < list->ChainLength();
            // A row can go at most one level deeper than the row before it. Example levels
            // 0,1,2,1: rows 1 and 2 nest under rows 0 and 1. For row 3, parents is cut to [row0]
            // and row 3 goes under row 0. A level of 5 right after a top row is clamped to 1.
            const int level =
                std::clamp(list ? list->ItemLevel(i) : 0, 0, static_cast<int>(parents.size()));
            GtkTreeIter iter;
            gtk_tree_store_append(cv.store, &iter, level > 0 ? &parents[level - 1] : nullptr);
            gtk_tree_store_set(cv.store, &iter, kColIcon, chain ? "folder-open" : "folder",
                               kColText, items[i].c_str(), kColIndex, i, -1);
            parents.resize(level);
            parents.push_back(iter);
            // rowPaths[i] is the tree path string (such as "0:0") of item i, so ApplyItemIndex can
            // find the row from a model index.
            gchar* path = gtk_tree_model_get_string_from_iter(GTK_TREE_MODEL(cv.store), &iter);
            cv.rowPaths.emplace_back(path);
            g_free(path);
        }
        // There are no expanders to open rows with, so every level is shown open.
        gtk_tree_view_expand_all(GTK_TREE_VIEW(cv.main));
    }
}

void GtkRenderer::ApplyItemIndex(ControlView& cv) {
    TControl& c = *cv.control;
    const int index = c.ItemIndex();
    if (c.Type() == ControlType::ComboBox || c.Type() == ControlType::DriveComboBox) {
        // Compared first so that an unchanged index does not set the combo again. An index of -1
        // clears the active item.
        if (gtk_combo_box_get_active(GTK_COMBO_BOX(cv.main)) != index) {
            gtk_combo_box_set_active(GTK_COMBO_BOX(cv.main), index);
        }
        // Setting the active item writes that item's text into an entry combo. The caption then
        // puts back the model's text where it differs.
        ApplyCaption(cv);
    } else if (c.Type() == ControlType::DirectoryListBox) {
        GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(cv.main));
        // An index outside Items clears the selection.
        if (index < 0 || index >= static_cast<int>(c.Items().size())) {
            gtk_tree_selection_unselect_all(sel);
            return;
        }
        // If rowPaths is shorter than Items, a later index has no row, and nothing is changed.
        if (index >= static_cast<int>(cv.rowPaths.size())) return;
        GtkTreePath* path = gtk_tree_path_new_from_string(cv.rowPaths[index].c_str());
        // Moving the cursor selects the row. With use_align FALSE, the view scrolls only as far as
        // needed to show it.
        gtk_tree_view_set_cursor(GTK_TREE_VIEW(cv.main), path, nullptr, FALSE);
        gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(cv.main), path, nullptr, FALSE, 0, 0);
        gtk_tree_path_free(path);
    }
}

void GtkRenderer::ApplyChecked(ControlView& cv) {
    TControl& c = *cv.control;
    if (c.Type() != ControlType::CheckBox && c.Type() != ControlType::RadioButton) return;
    GtkToggleButton* toggle = GTK_TOGGLE_BUTTON(cv.main);
    // A GTK radio group always has one member on; the model's "none checked" cannot be
    // shown, so only a checked radio button is pushed to the widget.
    if (c.Type() == ControlType::RadioButton && !c.Checked()) return;
    if (gtk_toggle_button_get_active(toggle) != c.Checked()) {
        gtk_toggle_button_set_active(toggle, c.Checked());
    }
}

void GtkRenderer::ApplyKind(ControlView& cv) {
    TControl& c = *cv.control;
    if (c.Type() != ControlType::BitBtn) return;
    // Each kind with a glyph gets a fresh 16 px image. cv.glyph keeps that image, or null when the
    // button has none.
    const Glyph g = GlyphOf(c.Kind());
    if (!g.icon) {
        gtk_button_set_image(GTK_BUTTON(cv.main), nullptr);
        cv.glyph = nullptr;
        return;
    }
    GtkWidget* image = gtk_image_new_from_icon_name(g.icon, GTK_ICON_SIZE_MENU);
    gtk_image_set_pixel_size(GTK_IMAGE(image), 16);
    gtk_style_context_add_class(gtk_widget_get_style_context(image), g.cssClass);
    gtk_button_set_image(GTK_BUTTON(cv.main), image);
    gtk_button_set_always_show_image(GTK_BUTTON(cv.main), TRUE);
    gtk_button_set_image_position(GTK_BUTTON(cv.main), GTK_POS_LEFT);
    cv.glyph = image;
}

void GtkRenderer::ApplyProgress(ControlView& cv) {
    TControl& c = *cv.control;
    if (c.Type() != ControlType::ProgressBar) return;
    // Example: Min 0, Max 200, Position 50 gives 0.25. A span of 0 or less shows 0, and a Position
    // outside the range is clamped to 0 or 1.
    const int span = c.Max() - c.Min();
    const double fraction = span > 0 ? double(c.Position() - c.Min()) / span : 0.0;
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(cv.main), std::clamp(fraction, 0.0, 1.0));
}

void GtkRenderer::ApplyActivePage(ControlView& cv) {
    TControl& c = *cv.control;
    if (c.Type() != ControlType::PageControl || !c.ActivePage()) return;
    ControlView* page = Find(*c.ActivePage());
    if (!page) return;
    // -1 when the active page's view is not a page of this notebook, and then the current page is
    // left as it is.
    const int n = gtk_notebook_page_num(GTK_NOTEBOOK(cv.main), page->outer);
    if (n >= 0 && gtk_notebook_get_current_page(GTK_NOTEBOOK(cv.main)) != n) {
        gtk_notebook_set_current_page(GTK_NOTEBOOK(cv.main), n);
    }
}

void GtkRenderer::ApplyPicture(ControlView& cv) {
    TControl& c = *cv.control;
    if (c.Picture().empty()) {
        gtk_image_clear(GTK_IMAGE(cv.main));
        return;
    }
    // A width or height of 0 or less loads the picture at 32 px on that side.
    const int w = c.Width() > 0 ? c.Width() : 32;
    const int h = c.Height() > 0 ? c.Height() : 32;
    GdkPixbuf* p = nullptr;
    if (c.Picture() == "MAINICON") {
        p = LoadProgramIcon(w, h);
    } else {
        // Theme icons are loaded square, at the larger side. If a load gives no pixbuf, the image
        // keeps what it showed before.
        p = gtk_icon_theme_load_icon(gtk_icon_theme_get_default(), c.Picture().c_str(),
                                     std::max(w, h), GTK_ICON_LOOKUP_FORCE_SIZE, nullptr);
    }
    if (p) {
        gtk_image_set_from_pixbuf(GTK_IMAGE(cv.main), p);
        g_object_unref(p);
    }
}

// Pushes the model's state back into the widget after a user action. updating_ is raised
// meanwhile, so the signals these calls send return early in the handlers instead of reaching the
// model again. It is a counter, so nested calls balance. The form and control are looked up, so if
// either has no view any more, nothing is done.
void GtkRenderer::Resync(TForm* form, TControl* control) {
    FormView* fv = nullptr;
    for (auto& [f, view] : forms_) {
        if (f == form) fv = view.get();
    }
    if (!fv) return;
    auto it = fv->controls.find(control);
    if (it == fv->controls.end()) return;
    ++updating_;
    ControlView& cv = *it->second;
    switch (control->Type()) {
        case ControlType::RadioButton:
            // Bring the whole group back in line.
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
            ApplyCaption(cv);
            break;
        case ControlType::PageControl:
            ApplyActivePage(cv);
            break;
        default:
            break;
    }
    --updating_;
}

// A click changes no widget state, so there is nothing to resync.
void GtkRenderer::OnClicked(GtkButton*, gpointer data) {
    auto* cv = static_cast<ControlView*>(data);
    if (cv->owner->updating_) return;
    cv->control->UserClick();
}

void GtkRenderer::OnToggled(GtkToggleButton* toggle, gpointer data) {
    auto* cv = static_cast<ControlView*>(data);
    GtkRenderer* self = cv->owner;
    if (self->updating_) return;
    TForm* form = &cv->control->Form();
    TControl* control = cv->control;
    if (control->Type() == ControlType::RadioButton) {
        // The group switches one button off and another on; the one switched on is the
        // user's click.
        if (!gtk_toggle_button_get_active(toggle)) return;
        if (!control->Checked()) control->UserClick();
    } else if (gtk_toggle_button_get_active(toggle) != control->Checked()) {
        control->UserClick();
    }
    self->Resync(form, control);
}

void GtkRenderer::OnComboChanged(GtkComboBox* combo, gpointer data) {
    auto* cv = static_cast<ControlView*>(data);
    GtkRenderer* self = cv->owner;
    if (self->updating_) return;
    const int index = gtk_combo_box_get_active(combo);
    TForm* form = &cv->control->Form();
    TControl* control = cv->control;
    // -1 means no item is active, for example while the user types text that matches no item in an
    // entry combo. A list without an entry then sends nothing.
    if (index >= 0) {
        control->UserSelectItem(index);
    } else if (gtk_combo_box_get_has_entry(combo)) {
        control->UserEditText(gtk_entry_get_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(combo)))));
    }
    self->Resync(form, control);
}

void GtkRenderer::OnEntryChanged(GtkEditable* editable, gpointer data) {
    auto* cv = static_cast<ControlView*>(data);
    GtkRenderer* self = cv->owner;
    if (self->updating_) return;
    TForm* form = &cv->control->Form();
    TControl* control = cv->control;
    // Runs for every change of the text, for example each keystroke.
    control->UserEditText(gtk_entry_get_text(GTK_ENTRY(editable)));
    self->Resync(form, control);
}

void GtkRenderer::OnRowActivated(GtkTreeView*, GtkTreePath* path, GtkTreeViewColumn*,
                                 gpointer data) {
    auto* cv = static_cast<ControlView*>(data);
    GtkRenderer* self = cv->owner;
    if (self->updating_) return;
    GtkTreeIter iter;
    if (!gtk_tree_model_get_iter(GTK_TREE_MODEL(cv->store), &iter, path)) return;
    gint index = -1;
    // The model index is read from the row's hidden column, not worked out from the path.
    gtk_tree_model_get(GTK_TREE_MODEL(cv->store), &iter, kColIndex, &index, -1);
    TForm* form = &cv->control->Form();
    TControl* control = cv->control;
    control->UserSelectItem(index);
    self->Resync(form, control);
}

void GtkRenderer::OnSwitchPage(GtkNotebook*, GtkWidget* page, guint, gpointer data) {
    auto* cv = static_cast<ControlView*>(data);
    GtkRenderer* self = cv->owner;
    if (self->updating_) return;
    TForm* form = &cv->control->Form();
    TControl* control = cv->control;
    // Finds the sheet whose widget is the newly shown page. The model is only told when that page
    // is not already its active page.
    for (auto& [c, other] : cv->formView->controls) {
        if (other->outer == page && c->Type() == ControlType::TabSheet) {
            if (control->ActivePage() != c) control->UserSelectPage(const_cast<TControl*>(c));
            break;
        }
    }
    // The notebook has already switched; if the model refused, switch back once GTK has
    // finished this switch.
    if (self->Find(*form) && control->ActivePage() &&
        (!self->Find(*control->ActivePage()) ||
         self->Find(*control->ActivePage())->outer != page)) {
        struct Later {
            GtkRenderer* self;
            TForm* form;
            TControl* control;
        };
        g_idle_add(
            [](gpointer d) -> gboolean {
                auto* later = static_cast<Later*>(d);
                later->self->Resync(later->form, later->control);
                delete later;
                return G_SOURCE_REMOVE;
            },
            new Later{self, form, control});
    }
}

}  // namespace framework::gtk
