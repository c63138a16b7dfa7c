#pragma once
// Resize edges for a window without a native frame: invisible 6 px strips (and corner squares)
// laid over the window's content that show a resize cursor and start a window-manager resize
// on a primary-button press. Hidden while the window is maximised or full screen.
#include <gtk/gtk.h>

namespace vellam::gtk {

// Adds the edges to `overlay`, the top container of `window`.
void addResizeBorder(GtkWindow* window, GtkOverlay* overlay);

}  // namespace vellam::gtk
