// The dialogs of the GTK renderer: message boxes and the plain notice as modal
// GtkDialogs.

#include <string>
#include <vector>

#include "framework/Application.h"
#include "framework/gtk/GtkRenderer.h"
#include "framework/gtk/Views.h"

namespace framework::gtk {

// Returns the first visible window that is active. Failing that, it returns the last visible modal
// window met in the map's order, then the main form's window if it is visible, and otherwise null.
GtkWindow* GtkRenderer::DialogParent() const {
    GtkWindow* modal = nullptr;
    GtkWindow* main = nullptr;
    TForm* mainForm = TApplication::Instance() ? TApplication::Instance()->MainForm() : nullptr;
    for (auto& [form, fv] : forms_) {
        if (!gtk_widget_get_visible(fv->window)) continue;
        GtkWindow* win = GTK_WINDOW(fv->window);
        if (gtk_window_is_active(win)) return win;
        if (gtk_window_get_modal(win)) modal = win;
        if (form == mainForm) main = win;
    }
    return modal ? modal : main;
}

// Builds the buttons from the type bits and the icon from the icon bits, then runs a modal
// GtkDialog until it has an answer. It returns the id of the chosen button, the close answer, or 0
// if the dialog goes with no answer to give.
int GtkRenderer::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    struct ButtonSpec {
        const char* label;
        int id;
    };
    std::vector<ButtonSpec> buttons;
    // Any type value not listed, MB_OK included, gets a single OK button.
    switch (flags & MB_TYPEMASK) {
        case MB_OKCANCEL:
            buttons = {{"OK", IDOK}, {"キャンセル", IDCANCEL}};
            break;
        case MB_ABORTRETRYIGNORE:
            buttons = {{"中止(_A)", IDABORT}, {"再試行(_R)", IDRETRY}, {"無視(_I)", IDIGNORE}};
            break;
        case MB_YESNOCANCEL:
            buttons = {{"はい(_Y)", IDYES}, {"いいえ(_N)", IDNO}, {"キャンセル", IDCANCEL}};
            break;
        case MB_YESNO:
            buttons = {{"はい(_Y)", IDYES}, {"いいえ(_N)", IDNO}};
            break;
        case MB_RETRYCANCEL:
            buttons = {{"再試行(_R)", IDRETRY}, {"キャンセル", IDCANCEL}};
            break;
        default:
            buttons = {{"OK", IDOK}};
            break;
    }
    // Icon bits that match no case leave icon null, and then no image is packed.
    const char* icon = nullptr;
    switch (flags & MB_ICONMASK) {
        case MB_ICONSTOP:
            icon = "dialog-error";
            break;
        case MB_ICONQUESTION:
            icon = "dialog-question";
            break;
        case MB_ICONEXCLAMATION:
            icon = "dialog-warning";
            break;
        case MB_ICONINFORMATION:
            icon = "dialog-information";
            break;
        default:
            break;
    }
    // Closing the box (Esc, the close button) is Cancel where there is one; a box with
    // only OK answers OK; a Yes/No question cannot be closed without an answer.
    int closeAnswer = 0;
    for (const auto& b : buttons) {
        if (b.id == IDCANCEL) closeAnswer = IDCANCEL;
    }
    // This overrides the Cancel scan, so MB_OK closes as IDOK, while MB_YESNO keeps 0. That 0 also
    // hides the close button below.
    if (buttons.size() == 1) closeAnswer = buttons[0].id;

    GtkWindow* parent = DialogParent();
    GtkWidget* dialog = gtk_dialog_new();
    // Sinking the floating reference keeps the object alive past gtk_widget_destroy until the
    // unref at the end.
    g_object_ref_sink(dialog);
    gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    gtk_window_set_deletable(GTK_WINDOW(dialog), closeAnswer != 0);
    if (parent) {
        gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
        gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
    } else {
        gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    }
    GtkStyleContext* sc = gtk_widget_get_style_context(dialog);
    gtk_style_context_add_class(sc, "tvk-messagebox");
    // Gives the box the font class of a default TFont, since a message box has no form font of its
    // own.
    gtk_style_context_add_class(sc, style_.FontClass(TFont{}).c_str());

    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_container_set_border_width(GTK_CONTAINER(row), 12);
    if (icon) {
        GtkWidget* image = gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_DIALOG);
        gtk_widget_set_valign(image, GTK_ALIGN_START);
        gtk_widget_set_name(image, "tvk-messagebox-icon");
        gtk_box_pack_start(GTK_BOX(row), image, FALSE, FALSE, 0);
    }
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_widget_set_name(label, "tvk-messagebox-text");
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    // With line wrap on, long text breaks at about 60 characters instead of widening the box.
    gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_widget_set_valign(label, GTK_ALIGN_CENTER);
    gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(content), row, TRUE, TRUE, 0);
    // gtk_dialog_run shows only the dialog itself, so the row and everything packed in it are
    // shown here.
    gtk_widget_show_all(row);
    for (const auto& b : buttons) {
        GtkWidget* button = gtk_dialog_add_button(GTK_DIALOG(dialog), b.label, b.id);
        // Buttons are at least 75 pixels wide; -1 leaves the height natural.
        gtk_widget_set_size_request(button, 75, -1);
        // Enter presses the focused button, as in Windows, not always the default one.
        gtk_widget_set_receives_default(button, TRUE);
    }
    // The first button is the default one, and has the focus, as in Windows.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), buttons[0].id);
    // Focus goes to the first button only if GTK made a widget for that response.
    if (GtkWidget* first = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), buttons[0].id)) {
        gtk_widget_grab_focus(first);
    }

    if (OnDialogShown) {
        // Once it is on screen.
        struct Shown {
            GtkRenderer* self;
            GtkWidget* dialog;
        };
        // The heap block lives as long as the handler and is freed by the destroy-notify when the
        // handler goes with the dialog. The callback checks OnDialogShown again in case it was
        // cleared in the meantime, and returning FALSE lets the event propagate.
        auto* shown = new Shown{this, dialog};
        g_signal_connect_data(
            dialog, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer d) -> gboolean {
                auto* s = static_cast<Shown*>(d);
                if (s->self->OnDialogShown) s->self->OnDialogShown(s->dialog);
                return FALSE;
            }),
            shown, [](gpointer d, GClosure*) { delete static_cast<Shown*>(d); }, G_CONNECT_DEFAULT);
    }

    int answer = 0;
    for (;;) {
        // Positive responses are taken as button ids. A non-positive one, such as a delete, yields
        // closeAnswer where there is one. Otherwise the dialog runs again, unless the response is
        // GTK_RESPONSE_NONE.
        const int response = gtk_dialog_run(GTK_DIALOG(dialog));
        if (response > 0) {
            answer = response;
            break;
        }
        if (closeAnswer != 0) {
            answer = closeAnswer;
            break;
        }
        if (response == GTK_RESPONSE_NONE) break;  // destroyed under us
    }
    // Destroying first and then unreffing balances the reference sunk when the dialog was made.
    gtk_widget_destroy(dialog);
    g_object_unref(dialog);
    return answer;
}

// The answer is dropped; a single OK box needs none.
void GtkRenderer::ShowMessage(const std::string& text, const std::string& caption) {
    MessageBox(text, caption, MB_OK);
}

}  // namespace framework::gtk
