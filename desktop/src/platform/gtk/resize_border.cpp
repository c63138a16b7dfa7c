/*
 * Lays eight invisible event boxes over a window's content, four edge strips and four corner
 * squares, each tied to one entry of a static table. Entering a box sets that entry's named resize
 * cursor. A primary single press hands a resize from that edge to the window manager. A
 * window-state handler holds the list of boxes, hides them all while the window is maximised, full
 * screen or tiled, and frees the list when it is disconnected.
 */
#include "platform/gtk/resize_border.hpp"

#include <vector>

namespace vellam::gtk {
namespace {

// Strip thickness in pixels; corners are larger squares laid where two strips meet.
constexpr int kEdge = 6;
constexpr int kCorner = 12;

struct EdgeSpec {
  GdkWindowEdge edge;
  GtkAlign halign;
  GtkAlign valign;
  int width;   // -1: follow the window
  int height;
  const char* cursor;
};

// The table is static, so its entries' addresses stay valid as signal user data for the program's
// whole run.
const EdgeSpec kEdges[] = {
    {GDK_WINDOW_EDGE_NORTH, GTK_ALIGN_FILL, GTK_ALIGN_START, -1, kEdge, "n-resize"},
    {GDK_WINDOW_EDGE_SOUTH, GTK_ALIGN_FILL, GTK_ALIGN_END, -1, kEdge, "s-resize"},
    {GDK_WINDOW_EDGE_WEST, GTK_ALIGN_START, GTK_ALIGN_FILL, kEdge, -1, "w-resize"},
    {GDK_WINDOW_EDGE_EAST, GTK_ALIGN_END, GTK_ALIGN_FILL, kEdge, -1, "e-resize"},
    {GDK_WINDOW_EDGE_NORTH_WEST, GTK_ALIGN_START, GTK_ALIGN_START, kCorner, kCorner, "nw-resize"},
    {GDK_WINDOW_EDGE_NORTH_EAST, GTK_ALIGN_END, GTK_ALIGN_START, kCorner, kCorner, "ne-resize"},
    {GDK_WINDOW_EDGE_SOUTH_WEST, GTK_ALIGN_START, GTK_ALIGN_END, kCorner, kCorner, "sw-resize"},
    {GDK_WINDOW_EDGE_SOUTH_EAST, GTK_ALIGN_END, GTK_ALIGN_END, kCorner, kCorner, "se-resize"},
};

gboolean onEnter(GtkWidget*, GdkEventCrossing* event, gpointer data) {
  const auto* spec = static_cast<const EdgeSpec*>(data);
  GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(event->window), spec->cursor);
  gdk_window_set_cursor(event->window, cursor);
  // The cursor is null when the name is unknown. gdk_window_set_cursor keeps its own reference, so
  // ours is dropped.
  if (cursor) g_object_unref(cursor);
  return FALSE;
}

gboolean onPress(GtkWidget* box, GdkEventButton* event, gpointer data) {
  // Double and triple clicks arrive as other event types and are ignored here.
  if (event->button != GDK_BUTTON_PRIMARY || event->type != GDK_BUTTON_PRESS) return FALSE;
  const auto* spec = static_cast<const EdgeSpec*>(data);
  GtkWidget* toplevel = gtk_widget_get_toplevel(box);
  gtk_window_begin_resize_drag(GTK_WINDOW(toplevel), spec->edge, static_cast<gint>(event->button),
                               static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time);
  // TRUE marks the press handled, so it goes no further.
  return TRUE;
}

gboolean onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* boxes = static_cast<std::vector<GtkWidget*>*>(data);
  // Tiled windows lose the strips as well as maximised and full-screen ones.
  const bool fixed = event->new_window_state &
                     (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED);
  for (GtkWidget* box : *boxes) gtk_widget_set_visible(box, !fixed);
  return FALSE;
}

void freeBoxes(gpointer data, GClosure*) { delete static_cast<std::vector<GtkWidget*>*>(data); }

}  // namespace

void addResizeBorder(GtkWindow* window, GtkOverlay* overlay) {
  auto* boxes = new std::vector<GtkWidget*>;
  for (const EdgeSpec& spec : kEdges) {
    GtkWidget* box = gtk_event_box_new();
    // Without its own GDK window the box takes input but paints nothing over the page.
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), FALSE);
    gtk_widget_set_halign(box, spec.halign);
    gtk_widget_set_valign(box, spec.valign);
    // A size of -1 leaves that dimension free, so FILL alignment stretches the strip along the
    // whole side.
    gtk_widget_set_size_request(box, spec.width, spec.height);
    gtk_widget_add_events(box, GDK_BUTTON_PRESS_MASK | GDK_ENTER_NOTIFY_MASK);
    g_signal_connect(box, "enter-notify-event", G_CALLBACK(onEnter), const_cast<EdgeSpec*>(&spec));
    g_signal_connect(box, "button-press-event", G_CALLBACK(onPress), const_cast<EdgeSpec*>(&spec));
    gtk_overlay_add_overlay(overlay, box);
    gtk_widget_show(box);
    boxes->push_back(box);
  }
  // freeBoxes deletes the vector when this handler is disconnected, for example when the window is
  // destroyed.
  g_signal_connect_data(window, "window-state-event", G_CALLBACK(onWindowState), boxes, freeBoxes, GConnectFlags(0));
}

}  // namespace vellam::gtk
