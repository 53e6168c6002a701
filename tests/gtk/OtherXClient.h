#pragma once
// Another client of the X server, for tests: what a tool such as xdotool does to our
// windows. Kept apart because Xlib's macros (None, Bool...) clash with GoogleTest.

#include <gtk/gtk.h>

namespace gtk_tests {

// Destroys the X window of a realized toplevel over a connection of its own, as
// `xdotool windowclose` does. False when no connection could be opened.
bool DestroyFromOtherClient(GtkWidget* window);

// The X window of a realized toplevel (0 when it has none).
unsigned long XWindowOf(GtkWidget* window);

}  // namespace gtk_tests
