// The event pump of the GTK renderer: GTK's events and our platform queue handled in one
// loop, the waits between them, and painting a form at once.

#include <glib-unix.h>
#include <poll.h>

#include "framework/gtk/GtkRenderer.h"
#include "framework/gtk/Views.h"
#include "platform/Messages.h"

namespace framework::gtk {

bool GtkRenderer::ProcessEvents() {
    bool any = false;
    // Bounded, so that a source that is always ready cannot hold us here.
    for (int i = 0; i < 10000 && g_main_context_iteration(nullptr, FALSE); ++i) any = true;
    return any;
}

void GtkRenderer::WaitForWork(std::optional<std::chrono::milliseconds> timeout) {
    if (g_main_context_pending(nullptr)) return;
    const int wake = platform::QueueWakeHandle();
    pollfd pfd{wake, POLLIN, 0};
    if (poll(&pfd, 1, 0) > 0) return;
    if (timeout && timeout->count() <= 0) return;

    // Sleep in GTK's own loop until it has an event, our queue is readable, or the time
    // is up. Both helper sources go again before returning: a readable queue would keep
    // its source ready and ProcessEvents would never find GTK idle.
    bool woke = false;
    const guint fdSource = g_unix_fd_add(
        wake, G_IO_IN,
        [](gint, GIOCondition, gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_CONTINUE;
        },
        &woke);
    guint timer = 0;
    if (timeout) {
        timer = g_timeout_add(
            static_cast<guint>(timeout->count()),
            [](gpointer flag) -> gboolean {
                *static_cast<bool*>(flag) = true;
                return G_SOURCE_CONTINUE;
            },
            &woke);
    }
    g_main_context_iteration(nullptr, TRUE);
    g_source_remove(fdSource);
    if (timer) g_source_remove(timer);
}

void GtkRenderer::Repaint(TForm& form) {
    FormView* fv = Find(form);
    if (!fv || !gtk_widget_get_visible(fv->window)) return;
    // Wait (briefly) for the window to be on screen and painted once.
    struct State {
        bool painted = false;
        bool expired = false;
    } state;
    const guint timer = g_timeout_add(
        1000,
        [](gpointer s) -> gboolean {
            static_cast<State*>(s)->expired = true;
            return G_SOURCE_REMOVE;
        },
        &state);
    bool timerGone = false;
    while (!gtk_widget_get_mapped(fv->window) && !state.expired) {
        g_main_context_iteration(nullptr, TRUE);
        if (!Find(form)) break;
    }
    if (Find(form) && !state.expired) {
        GdkFrameClock* clock = gtk_widget_get_frame_clock(fv->window);
        if (clock) {
            const gulong id =
                g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer s) {
                                     static_cast<State*>(s)->painted = true;
                                 }),
                                 &state);
            gtk_widget_queue_draw(fv->window);
            while (!state.painted && !state.expired) g_main_context_iteration(nullptr, TRUE);
            g_signal_handler_disconnect(clock, id);
        }
    }
    if (state.expired) timerGone = true;
    if (!timerGone) g_source_remove(timer);
    gdk_display_flush(gdk_display_get_default());
}

}  // namespace framework::gtk
