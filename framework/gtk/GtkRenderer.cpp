/*
 * Keeps the renderer's views and hands out the GTK widgets for model objects. forms_ maps each
 * realized form to its FormView, and each view maps its controls to ControlViews. Both Find
 * overloads walk that map, and the accessors below are built on them. PropertyChanged sends model
 * changes to ApplyForm or ApplyControl with updating_ raised, so the window signal handlers that
 * test it ignore the changes the renderer makes itself. Construction sets the program icons and
 * turns off theme animations; destruction frees the list stores, windows and the queue watch
 * source.
 */
#include "framework/gtk/GtkRenderer.h"

#include <algorithm>
#include <string>

#include "framework/gtk/Views.h"
#include "platform/Paths.h"

namespace framework::gtk {

// Our pictures lie beside the executable (the build tree and an install alike).
GdkPixbuf* LoadProgramIcon(int width, int height) {
    // Files beside the executable come first, each scaled to exactly width by height, since FALSE
    // does not keep the aspect ratio. Load errors are ignored, and the caller owns the pixbuf that
    // is returned.
    const std::string folder = platform::ExecutableFolder();
    for (const char* name : {"tovanek.svg", "tovanek-48.png", "tovanek-32.png"}) {
        const std::string path = folder + "/" + name;
        if (GdkPixbuf* p =
                gdk_pixbuf_new_from_file_at_scale(path.c_str(), width, height, FALSE, nullptr)) {
            return p;
        }
    }
    // Theme icons are square, so the larger of the two sizes is forced.
    GtkIconTheme* theme = gtk_icon_theme_get_default();
    for (const char* name : {"tovanek", "audio-x-generic"}) {
        if (GdkPixbuf* p = gtk_icon_theme_load_icon(theme, name, std::max(width, height),
                                                    GTK_ICON_LOOKUP_FORCE_SIZE, nullptr)) {
            return p;
        }
    }
    return nullptr;
}

namespace {

void SetProgramIcons() {
    GList* list = nullptr;
    // Sizes that fail to load are left out. The list is freed after it is set because the default
    // icon list holds its own references.
    for (int size : {16, 32, 48}) {
        if (GdkPixbuf* p = LoadProgramIcon(size, size)) list = g_list_append(list, p);
    }
    if (list != nullptr) {
        gtk_window_set_default_icon_list(list);
        g_list_free_full(list, g_object_unref);
    }
}

}  // namespace

// current records the class now applied, with empty meaning none. It is a no-op when the two
// classes match, so repeated calls do not churn the style context.
void SwapClass(GtkWidget* widget, std::string& current, const std::string& wanted) {
    if (current == wanted) return;
    GtkStyleContext* sc = gtk_widget_get_style_context(widget);
    if (!current.empty()) gtk_style_context_remove_class(sc, current.c_str());
    if (!wanted.empty()) gtk_style_context_add_class(sc, wanted.c_str());
    current = wanted;
}

GtkRenderer::GtkRenderer() {
    SetProgramIcons();
    // Our windows are plain dialogs with nothing to animate. The theme's transitions (a
    // button taking the focus, a window going to the background) would each draw frames
    // at the display's rate for a while after every change, and a waiting window should
    // draw nothing.
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
}

// Each list store is released before its window is destroyed.
GtkRenderer::~GtkRenderer() {
    for (auto& [form, fv] : forms_) {
        for (auto& [control, cv] : fv->controls) {
            if (cv->store) g_object_unref(cv->store);
        }
        if (fv->window) gtk_widget_destroy(fv->window);
    }
    forms_.clear();
    // The queue watch is detached from the main context, then the reference from g_source_new is
    // dropped.
    if (queueWatch_) {
        g_source_destroy(queueWatch_);
        g_source_unref(queueWatch_);
    }
}

GtkRenderer::FormView* GtkRenderer::Find(const TForm& form) const {
    auto it = forms_.find(&form);
    return it == forms_.end() ? nullptr : it->second.get();
}

GtkRenderer::ControlView* GtkRenderer::Find(const TControl& control) const {
    // A control is found through its form, so a control on an unrealized form gives null.
    FormView* fv = Find(control.Form());
    if (!fv) return nullptr;
    auto it = fv->controls.find(&control);
    return it == fv->controls.end() ? nullptr : it->second.get();
}

GtkWidget* GtkRenderer::WindowOf(const TForm& form) const {
    FormView* fv = Find(form);
    return fv ? fv->window : nullptr;
}

GtkWidget* GtkRenderer::WidgetOf(const TControl& control) const {
    ControlView* cv = Find(control);
    return cv ? cv->outer : nullptr;
}

GtkWidget* GtkRenderer::MainWidgetOf(const TControl& control) const {
    ControlView* cv = Find(control);
    return cv ? cv->main : nullptr;
}

// A null control means a form property. A control with no view yet is created and given all its
// properties, which makes the named property moot, and the focus chain is rebuilt to include it.
void GtkRenderer::PropertyChanged(TForm& form, TControl* control, Property property) {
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
            ApplyFocusChain(*fv);
        } else {
            ApplyControl(*it->second, property);
        }
    }
    --updating_;
}

TSize GtkRenderer::ScreenSize() {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    // Without a primary monitor, the first monitor is used.
    if (!monitor && display && gdk_display_get_n_monitors(display) > 0) {
        monitor = gdk_display_get_monitor(display, 0);
    }
    // Falls back to 1024 by 768 when there is no display or no monitor at all.
    if (!monitor) return {1024, 768};
    GdkRectangle r;
    gdk_monitor_get_geometry(monitor, &r);
    return {r.width, r.height};
}

}  // namespace framework::gtk
