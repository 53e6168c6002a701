// The event pump of the GTK renderer: GTK's events and our platform queue handled in one
// loop, the waits between them, and painting a form at once.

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

namespace {

// The watch on our platform queue: one GLib source for the life of the renderer, so that
// no wait adds or removes a source (each add or remove wakes GLib's loop, and a loop that
// wakes itself never sleeps). It never dispatches. While a wait of ours is in GLib's poll
// it puts the queue's wake-up descriptor into that poll and bounds the poll by the wait's
// time limit; at every other time (GTK's own loops, a modal dialog's) it polls nothing,
// since a message left in our queue there would keep the descriptor readable and the
// loop awake.
struct QueueWatch {
    GSource source;
    GPollFD fd;
    bool armed;
    gint64 deadline;  // monotonic microseconds; 0 without a time limit
};

gboolean WatchPrepare(GSource* source, gint* timeout) {
    auto* watch = reinterpret_cast<QueueWatch*>(source);
    watch->fd.events = watch->armed ? G_IO_IN : 0;
    *timeout = -1;
    if (watch->armed && watch->deadline != 0) {
        const gint64 left = watch->deadline - g_get_monotonic_time();
        *timeout = left <= 0 ? 0 : static_cast<gint>((left + 999) / 1000);
    }
    return FALSE;
}

// Runs once GLib's poll has returned: the wait is over, whatever woke it.
gboolean WatchCheck(GSource* source) {
    auto* watch = reinterpret_cast<QueueWatch*>(source);
    watch->armed = false;
    watch->fd.events = 0;
    return FALSE;
}

gboolean WatchDispatch(GSource*, GSourceFunc, gpointer) {
    return G_SOURCE_CONTINUE;
}

GSourceFuncs g_watchFuncs = {WatchPrepare, WatchCheck, WatchDispatch, nullptr, nullptr, nullptr};

}  // namespace

void GtkRenderer::WaitForWork(std::optional<std::chrono::milliseconds> timeout) {
    if (g_main_context_pending(nullptr)) return;
    const int wake = platform::QueueWakeHandle();
    pollfd pfd{wake, POLLIN, 0};
    if (poll(&pfd, 1, 0) > 0) return;
    if (timeout && timeout->count() <= 0) return;

    if (!queueWatch_) {
        queueWatch_ = g_source_new(&g_watchFuncs, sizeof(QueueWatch));
        auto* watch = reinterpret_cast<QueueWatch*>(queueWatch_);
        watch->fd = GPollFD{wake, 0, 0};
        watch->armed = false;
        watch->deadline = 0;
        g_source_add_poll(queueWatch_, &watch->fd);
        g_source_set_name(queueWatch_, "tovanek queue");
        g_source_attach(queueWatch_, nullptr);
    }
    // Sleeps in GTK's own loop until it has an event, our queue is readable, or the time
    // is up.
    auto* watch = reinterpret_cast<QueueWatch*>(queueWatch_);
    watch->armed = true;
    watch->deadline = timeout ? g_get_monotonic_time() + timeout->count() * 1000 : 0;
    g_main_context_iteration(nullptr, TRUE);
    watch->armed = false;
    watch->fd.events = 0;
}

void GtkRenderer::Repaint(TForm& form) {
    FormView* fv = Find(form);
    if (!fv || !gtk_widget_get_visible(fv->window)) return;
    // A minimised window has nothing on screen to paint, and some compositors hold its
    // frames back.
    if (GdkWindow* gw = gtk_widget_get_window(fv->window);
        gw && (gdk_window_get_state(gw) & GDK_WINDOW_STATE_ICONIFIED)) {
        return;
    }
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
