/*
 * Reaches a GTK toplevel's X window through the GDK X11 backend: one function returns its id, and
 * the other destroys it over a separate, short-lived Xlib connection.
 */
#include "tests/gtk/OtherXClient.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace gtk_tests {

bool DestroyFromOtherClient(GtkWidget* window) {
    Display* other = XOpenDisplay(nullptr);
    if (other == nullptr) return false;
    XDestroyWindow(other, gdk_x11_window_get_xid(gtk_widget_get_window(window)));
    XCloseDisplay(other);  // flushes the request
    return true;
}

unsigned long XWindowOf(GtkWidget* window) {
    GdkWindow* w = gtk_widget_get_window(window);
    return w ? gdk_x11_window_get_xid(w) : 0;
}

}  // namespace gtk_tests
