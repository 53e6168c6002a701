// The form views of the GTK renderer: one toplevel GtkWindow per realized form, its
// geometry, window-manager functions and focus chain, and the window's own signals.

#include <algorithm>
#include <array>
#include <vector>

#include "framework/Application.h"
#include "framework/gtk/FixedBox.h"
#include "framework/gtk/GtkRenderer.h"
#include "framework/gtk/Views.h"

namespace framework::gtk {

namespace {

// While it exists, GTK's warnings and criticals are not printed.
class QuietGtkLog {
  public:
    QuietGtkLog() {
        for (std::size_t i = 0; i < kDomains.size(); ++i) {
            ids_[i] = g_log_set_handler(
                kDomains[i],
                static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
                [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
        }
    }
    ~QuietGtkLog() {
        for (std::size_t i = 0; i < kDomains.size(); ++i)
            g_log_remove_handler(kDomains[i], ids_[i]);
    }
    QuietGtkLog(const QuietGtkLog&) = delete;
    QuietGtkLog& operator=(const QuietGtkLog&) = delete;

  private:
    static constexpr std::array<const char*, 3> kDomains{"Gdk", "Gtk", "GLib-GObject"};
    std::array<guint, 3> ids_{};
};

}  // namespace

void GtkRenderer::RealizeForm(TForm& form) {
    if (Find(form)) return;
    auto fv = std::make_unique<FormView>();
    fv->owner = this;
    fv->form = &form;
    fv->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_ref_sink(fv->window);
    gtk_style_context_add_class(gtk_widget_get_style_context(fv->window), "tovanek");
    fv->root = FixedBoxNew();
    gtk_container_add(GTK_CONTAINER(fv->window), fv->root);
    gtk_widget_show(fv->root);
    gtk_window_set_gravity(GTK_WINDOW(fv->window), GDK_GRAVITY_NORTH_WEST);

    FormView* raw = fv.get();
    g_signal_connect(fv->window, "delete-event", G_CALLBACK(OnDelete), raw);
    g_signal_connect(fv->window, "destroy-event", G_CALLBACK(OnDestroyedOutside), raw);
    g_signal_connect(fv->window, "key-press-event", G_CALLBACK(OnKeyPress), raw);
    g_signal_connect(fv->window, "configure-event", G_CALLBACK(OnConfigure), raw);
    g_signal_connect(fv->window, "realize", G_CALLBACK(OnRealizeWindow), raw);
    g_signal_connect(fv->window, "set-focus", G_CALLBACK(OnSetFocus), raw);
    forms_[&form] = std::move(fv);

    ++updating_;
    for (TControl* control : form.Controls()) CreateControl(*raw, *control);
    for (auto& [c, cv] : raw->controls) ApplyAll(*cv);
    for (Property p : {Property::Caption, Property::Font, Property::BorderStyle,
                       Property::BorderIcons, Property::Bounds}) {
        ApplyForm(*raw, p);
    }
    ApplyFocusChain(*raw);
    --updating_;
}

void GtkRenderer::DestroyForm(TForm& form) {
    auto it = forms_.find(&form);
    if (it == forms_.end()) return;
    std::unique_ptr<FormView> fv = std::move(it->second);
    forms_.erase(it);
    for (auto& [control, cv] : fv->controls) {
        if (cv->store) g_object_unref(cv->store);
    }
    // Signals that GTK may still emit while it takes the window down must not reach the
    // views we are about to free.
    g_signal_handlers_disconnect_by_data(fv->window, fv.get());
    for (auto& [control, cv] : fv->controls) {
        for (GtkWidget* w : {cv->main, cv->outer}) {
            if (w) g_signal_handlers_disconnect_by_data(w, cv.get());
        }
    }
    gtk_widget_destroy(fv->window);
    g_object_unref(fv->window);
}

void GtkRenderer::ShowForm(TForm& form, bool modal) {
    FormView* fv = Find(form);
    if (!fv) return;
    GtkWindow* win = GTK_WINDOW(fv->window);
    ++updating_;
    ApplyFormGeometry(*fv);
    gtk_window_set_modal(win, modal);
    if (modal) {
        TForm* main = TApplication::Instance() ? TApplication::Instance()->MainForm() : nullptr;
        FormView* mv = main && main != &form ? Find(*main) : nullptr;
        gtk_window_set_transient_for(win, mv ? GTK_WINDOW(mv->window) : nullptr);
    }
    gtk_widget_show(fv->window);
    gtk_window_present(win);
    // Some window managers place a new window themselves; put it where the model says.
    gtk_window_move(win, form.Left(), form.Top());
    --updating_;
}

void GtkRenderer::HideForm(TForm& form) {
    FormView* fv = Find(form);
    if (!fv) return;
    ++updating_;
    gtk_window_set_modal(GTK_WINDOW(fv->window), FALSE);
    gtk_widget_hide(fv->window);
    --updating_;
}

void GtkRenderer::ApplyFormGeometry(FormView& fv) {
    TForm& form = *fv.form;
    const int cw = std::max(form.ClientWidth(), 1);
    const int ch = std::max(form.ClientHeight(), 1);
    gtk_widget_set_size_request(fv.root, cw, ch);
    GtkWindow* win = GTK_WINDOW(fv.window);
    const bool sizeable = form.BorderStyle() == bsSizeable || form.BorderStyle() == bsSizeToolWin;
    gtk_window_set_resizable(win, sizeable);
    gtk_window_resize(win, cw, ch);
    if (!fv.placed || fv.appliedLeft != form.Left() || fv.appliedTop != form.Top()) {
        gtk_window_move(win, form.Left(), form.Top());
        fv.placed = true;
        fv.appliedLeft = form.Left();
        fv.appliedTop = form.Top();
    }
}

void GtkRenderer::ApplyWindowFunctions(FormView& fv) {
    GdkWindow* gw = gtk_widget_get_window(fv.window);
    if (!gw) return;
    const TBorderIcons icons = fv.form->BorderIcons();
    const bool sizeable =
        fv.form->BorderStyle() == bsSizeable || fv.form->BorderStyle() == bsSizeToolWin;
    int functions = GDK_FUNC_MOVE;
    int decorations = GDK_DECOR_BORDER | GDK_DECOR_TITLE;
    if (icons & biSystemMenu) {
        functions |= GDK_FUNC_CLOSE;
        decorations |= GDK_DECOR_MENU;
    }
    if ((icons & biSystemMenu) && (icons & biMinimize)) {
        functions |= GDK_FUNC_MINIMIZE;
        decorations |= GDK_DECOR_MINIMIZE;
    }
    if ((icons & biSystemMenu) && (icons & biMaximize) && sizeable) {
        functions |= GDK_FUNC_MAXIMIZE;
        decorations |= GDK_DECOR_MAXIMIZE;
    }
    if (sizeable) {
        functions |= GDK_FUNC_RESIZE;
        decorations |= GDK_DECOR_RESIZEH;
    }
    gdk_window_set_functions(gw, static_cast<GdkWMFunction>(functions));
    gdk_window_set_decorations(gw, static_cast<GdkWMDecoration>(decorations));
}

void GtkRenderer::ApplyForm(FormView& fv, Property property) {
    TForm& form = *fv.form;
    GtkWindow* win = GTK_WINDOW(fv.window);
    switch (property) {
        case Property::Caption:
            gtk_window_set_title(win, form.Caption().c_str());
            break;
        case Property::Bounds:
            ApplyFormGeometry(fv);
            // Labels placed on the form itself end where the client area ends.
            for (auto& [c, cv] : fv.controls) {
                if (!c->Parent() && c->Type() == ControlType::Label) ApplyBounds(*cv);
            }
            break;
        case Property::Font: {
            SwapClass(fv.window, fv.fontClass, style_.FontClass(form.Font()));
            for (auto& [c, cv] : fv.controls) {
                ApplyFont(*cv);
                ApplyBounds(*cv);
            }
            break;
        }
        case Property::BorderStyle:
        case Property::BorderIcons: {
            // Without a minimise button the window is a dialog to the window manager.
            const bool dialog =
                !(form.BorderIcons() & biMinimize) || form.BorderStyle() == bsDialog;
            if (!gtk_widget_get_realized(fv.window)) {
                gtk_window_set_type_hint(
                    win, dialog ? GDK_WINDOW_TYPE_HINT_DIALOG : GDK_WINDOW_TYPE_HINT_NORMAL);
            }
            gtk_window_set_deletable(win, (form.BorderIcons() & biSystemMenu) != 0);
            ApplyFormGeometry(fv);
            ApplyWindowFunctions(fv);
            break;
        }
        case Property::Focus: {
            TControl* active = form.ActiveControl();
            if (active) {
                if (ControlView* cv = Find(*active); cv && cv->main &&
                                                     gtk_widget_get_mapped(cv->main) &&
                                                     !gtk_widget_has_focus(cv->main)) {
                    gtk_widget_grab_focus(cv->main);
                }
            }
            break;
        }
        default:
            break;
    }
}

void GtkRenderer::ApplyFocusChain(FormView& fv) {
    // Tab moves through the controls of each container in their tab order.
    std::vector<GtkWidget*> containers{fv.root};
    for (auto& [c, cv] : fv.controls) {
        if (cv->box) containers.push_back(cv->box);
    }
    for (GtkWidget* container : containers) {
        std::vector<std::pair<int, GtkWidget*>> order;
        for (auto& [c, cv] : fv.controls) {
            if (!cv->outer || gtk_widget_get_parent(cv->outer) != container) continue;
            const int tabOrder = c->TabOrder() < 0 ? 1 << 20 : c->TabOrder();
            order.emplace_back(tabOrder, cv->outer);
        }
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        GList* chain = nullptr;
        // The frame of a group box or panel is never focused; it comes first in the box.
        for (auto& [o, w] : order) chain = g_list_append(chain, w);
        if (chain) {
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            gtk_container_set_focus_chain(GTK_CONTAINER(container), chain);
            G_GNUC_END_IGNORE_DEPRECATIONS
            g_list_free(chain);
        }
    }
}

gboolean GtkRenderer::OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* fv = static_cast<FormView*>(data);
    fv->form->UserClose();
    return TRUE;  // the model decides whether the window goes
}

gboolean GtkRenderer::OnDestroyedOutside(GtkWidget* widget, GdkEvent*, gpointer data) {
    // Another client destroyed our X window (xdotool windowclose, say). GTK would take the
    // whole widget tree down with it, under the views that still point into it. Keep the
    // widgets instead, let go of the dead window so that a later showing makes a new
    // one, and treat it as the close box.
    auto* fv = static_cast<FormView*>(data);
    GtkRenderer* self = fv->owner;
    TForm* form = fv->form;
    const bool modal = gtk_window_get_modal(GTK_WINDOW(widget));
    ++self->updating_;
    {
        // GTK still tries to stop the window's animations on the frame clock that went
        // with the X window, and says so once per widget; nothing is wrong on our side.
        QuietGtkLog quiet;
        gtk_widget_hide(widget);
        gtk_widget_unrealize(widget);
    }
    --self->updating_;
    form->UserClose();
    // A close the form refused keeps it on screen: in a new window.
    if (self->Find(*form) && form->Visible()) self->ShowForm(*form, modal);
    return TRUE;
}

gboolean GtkRenderer::OnKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer data) {
    auto* fv = static_cast<FormView*>(data);
    if (fv->owner->updating_) return FALSE;
    const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
    if (mods != 0) return FALSE;
    const guint key = event->keyval;
    if (key == GDK_KEY_Escape) {
        fv->form->UserPressEscape();
        return TRUE;
    }
    if (key == GDK_KEY_Return || key == GDK_KEY_KP_Enter || key == GDK_KEY_ISO_Enter) {
        // A focused push button, or the folder list, takes Enter itself.
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(widget));
        for (GtkWidget* w = focus; w != nullptr && w != widget; w = gtk_widget_get_parent(w)) {
            for (auto& [c, cv] : fv->controls) {
                if (cv->main != w) continue;
                if (c->Type() == ControlType::Button || c->Type() == ControlType::BitBtn ||
                    c->Type() == ControlType::DirectoryListBox) {
                    return FALSE;
                }
            }
        }
        fv->form->UserPressEnter();
        return TRUE;
    }
    return FALSE;
}

gboolean GtkRenderer::OnConfigure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
    auto* fv = static_cast<FormView*>(data);
    if (fv->owner->updating_ || !gtk_widget_get_mapped(widget)) return FALSE;
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
    if (x != fv->form->Left() || y != fv->form->Top()) {
        fv->appliedLeft = x;
        fv->appliedTop = y;
        fv->form->UserMove(x, y);
    }
    return FALSE;
}

void GtkRenderer::OnRealizeWindow(GtkWidget*, gpointer data) {
    auto* fv = static_cast<FormView*>(data);
    fv->owner->ApplyWindowFunctions(*fv);
}

void GtkRenderer::OnSetFocus(GtkWindow*, GtkWidget* widget, gpointer data) {
    auto* fv = static_cast<FormView*>(data);
    if (fv->owner->updating_ || widget == nullptr) return;
    for (GtkWidget* w = widget; w != nullptr; w = gtk_widget_get_parent(w)) {
        for (auto& [c, cv] : fv->controls) {
            if (cv->main == w || cv->outer == w) {
                if (fv->form->ActiveControl() != c) {
                    fv->form->UserFocus(const_cast<TControl*>(c));
                }
                return;
            }
        }
    }
}

void GtkRenderer::SetFocus(TForm& form, TControl* control) {
    FormView* fv = Find(form);
    if (!fv) return;
    ++updating_;
    if (!control) {
        gtk_window_set_focus(GTK_WINDOW(fv->window), nullptr);
    } else if (ControlView* cv = Find(*control); cv && cv->main) {
        // A control on a page that is not shown cannot take the keyboard: GTK would send
        // keys to a widget that is not on screen.
        if (gtk_widget_get_mapped(cv->main) && !gtk_widget_has_focus(cv->main)) {
            gtk_widget_grab_focus(cv->main);
        }
    }
    --updating_;
}

}  // namespace framework::gtk
