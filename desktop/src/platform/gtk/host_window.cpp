/*
 * Wraps one top-level GTK window holding a WebKit view. The constructor injects the page API
 * script and an optional start script, wires message, navigation, context-menu, crash and load
 * signals, then loads the spec URL. The API script gets the label, a per-window secret token, the
 * app origin and the asset base substituted in. Page messages go to env.onMessage. Navigation
 * stays within the app origin, blob URLs under it and about:blank or about:srcdoc; new-window
 * requests go to openExternal or are logged. Closing runs the page's close handlers for up to 3000
 * ms, then destroys the window. After that, onDestroy clears window_ and most methods become
 * no-ops. The view holds a back-pointer to this object under a data key, which async callbacks use
 * to find it.
 */
#include "platform/gtk/host_window.hpp"

#include <nlohmann/json.hpp>

#include <memory>

#include "core/secret_token.hpp"
#include "core/url.hpp"
#include "platform/gtk/resize_border.hpp"

namespace vellam::gtk {
namespace {

// This name is registered as the message handler, and the signal detail in the constructor spells
// the same name, so the two must change together.
constexpr const char* kHandlerName = "vellam";
// The page's close handlers get at most this long before the window is destroyed anyway.
constexpr guint kCloseHandlerLimitMs = 3000;
// A page whose web process keeps crashing is reloaded automatically at most this many times over
// the window's life.
constexpr int kMaxCrashReloads = 3;
constexpr const char* kWindowKey = "vellam-host-window";

// Searching resumes after the inserted text, so a replacement that itself contains `from` is not
// replaced again. For example, "aXa" with X replaced by "XX" becomes "aXXa".
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
}

// JSON encoding gives a quoted, escaped JavaScript string literal; for example, a"b becomes
// "a\"b".
std::string jsString(const std::string& s) { return nlohmann::json(s).dump(); }

}  // namespace

// Each window gets its own token, and messages carrying any other token are marked as untrusted
// callers by the channel.
HostWindow::HostWindow(const WindowSpec& spec, const HostWindowEnv& env)
    : label_(spec.label), token_(makeSecretToken()), env_(env), alwaysOnTop_(spec.alwaysOnTop), onFocus_(spec.onFocus) {
  content_ = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, kHandlerName, nullptr);
  g_signal_connect(content_, "script-message-with-reply-received::vellam", G_CALLBACK(onMessage), this);
  std::string script = pageApiScript();
  // The start script is appended to the same user script after a ";" on a new line, so it runs
  // after the API script. Both run at document start, in the top frame only.
  if (!spec.startScript.empty()) script += "\n;" + spec.startScript;
  WebKitUserScript* userScript = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, userScript);
  webkit_user_script_unref(userScript);

  webview_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", env_.context,
                                          "user-content-manager", content_, nullptr));
  // The view is sunk so this object owns a reference of its own, apart from its container's. The
  // destructor drops it after the window is gone.
  g_object_ref_sink(webview_);
  // onCloseHandlersDone and ofWebView use this back-pointer to reach the window from the view.
  g_object_set_data(G_OBJECT(webview_), kWindowKey, this);
  WebKitSettings* settings = webkit_web_view_get_settings(webview_);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  // Developer extras and console output to stdout are on only in developer mode, which is set when
  // a page folder is given.
  webkit_settings_set_enable_developer_extras(settings, env_.developerMode);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, env_.developerMode);
  g_signal_connect(webview_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  g_signal_connect(webview_, "notify::title", G_CALLBACK(onTitle), this);
  g_signal_connect(webview_, "context-menu", G_CALLBACK(onContextMenu), this);
  g_signal_connect(webview_, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);
  g_signal_connect(webview_, "load-changed", G_CALLBACK(onLoadChanged), this);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, spec.title.c_str());
  gtk_window_set_decorated(window_, spec.decorated);
  gtk_window_set_resizable(window_, spec.resizable);
  gtk_window_set_default_size(window_, spec.size.width, spec.size.height);
  // The minimum-size hint is set only when a dimension is positive; for example, 0×400 limits the
  // height alone.
  if (spec.minSize.width > 0 || spec.minSize.height > 0) {
    GdkGeometry hints{};
    hints.min_width = spec.minSize.width;
    hints.min_height = spec.minSize.height;
    gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (spec.position) {
    gtk_window_move(window_, spec.position->x, spec.position->y);
  } else {
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  }
  gtk_window_set_focus_on_map(window_, spec.focused);
  gtk_window_set_accept_focus(window_, spec.focusable);
  gtk_window_set_keep_above(window_, spec.alwaysOnTop);
  gtk_window_set_skip_taskbar_hint(window_, spec.skipTaskbar);
  // skipTaskbar controls both the taskbar and the pager hints.
  gtk_window_set_skip_pager_hint(window_, spec.skipTaskbar);
  // A transparent window uses an RGBA visual when the screen offers one, paints its own background
  // and gives the view a clear background.
  if (spec.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(window_), visual);
    gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(webview_, &clear);
  }

  // An overlay holds the view, so an undecorated, resizable window can lay its resize border on
  // top.
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(webview_));
  gtk_container_add(GTK_CONTAINER(window_), overlay);
  if (!spec.decorated && spec.resizable) addResizeBorder(window_, GTK_OVERLAY(overlay));
  gtk_widget_show(GTK_WIDGET(webview_));
  gtk_widget_show(overlay);

  g_signal_connect(window_, "delete-event", G_CALLBACK(onDelete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(onDestroy), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(onWindowState), this);
  if (onFocus_) g_signal_connect(window_, "focus-in-event", G_CALLBACK(onFocusIn), this);
  // The map and first-draw milestones are hooked only when a milestone listener exists. The draw
  // handler id is kept so the handler can remove itself.
  if (env_.onMilestone) {
    g_signal_connect(window_, "map-event", G_CALLBACK(onMapEvent), this);
    drawHandler_ = g_signal_connect_after(webview_, "draw", G_CALLBACK(onWebViewDraw), this);
  }
  // The window is realised before loading, so its GdkWindow exists for geometry and monitor
  // queries even while hidden.
  gtk_widget_realize(GTK_WIDGET(window_));

  webkit_web_view_load_uri(webview_, spec.url.c_str());
  // A hidden window still loads its page.
  if (spec.visible) gtk_widget_show(GTK_WIDGET(window_));
}

// The timer is removed and the pending close call cancelled first, so neither callback reaches a
// freed object. Handlers are disconnected before the window is destroyed, so onDestroy and its
// onPageGone and onDestroyed notices do not run for this destruction.
HostWindow::~HostWindow() {
  if (closeTimer_) g_source_remove(closeTimer_);
  if (closeCancel_) {
    g_cancellable_cancel(closeCancel_);
    g_object_unref(closeCancel_);
  }
  g_signal_handlers_disconnect_by_data(content_, this);
  g_signal_handlers_disconnect_by_data(webview_, this);
  g_object_set_data(G_OBJECT(webview_), kWindowKey, nullptr);
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
  g_object_unref(webview_);
  g_object_unref(content_);
}

// Each placeholder is replaced by a JSON string literal, so the label, token, origin and asset
// base arrive as quoted JavaScript strings.
std::string HostWindow::pageApiScript() const {
  std::string script = env_.hostApiScript;
  replaceAll(script, "__VELLAM_LABEL__", jsString(label_));
  replaceAll(script, "__VELLAM_TOKEN__", jsString(token_));
  replaceAll(script, "__VELLAM_ORIGIN__", jsString(env_.config->appOrigin));
  replaceAll(script, "__VELLAM_ASSET_BASE__", jsString(env_.config->assetScheme + "://localhost/"));
  return script;
}

// Empty before the view has any URI.
std::string HostWindow::currentUri() const {
  const char* uri = webkit_web_view_get_uri(webview_);
  return uri ? uri : "";
}

void HostWindow::load(const std::string& url) { webkit_web_view_load_uri(webview_, url.c_str()); }

// The current size is recorded as the baseline, so a configure event that only moves the window is
// not reported as a resize. Does nothing once the window is destroyed.
void HostWindow::setOnResized(std::function<void(double, double, bool)> listener) {
  if (!window_) return;
  onResized_ = std::move(listener);
  gtk_window_get_size(window_, &lastWidth_, &lastHeight_);
  g_signal_connect(window_, "configure-event", G_CALLBACK(onConfigure), this);
}

// Configure events also arrive for moves, so only size changes are reported, with the maximised
// state. For example, after 800×600 a move that reports 800×600 again is skipped.
gboolean HostWindow::onConfigure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  auto* self = static_cast<HostWindow*>(data);
  if (!self->window_ || !self->onResized_) return FALSE;
  int width = 0;
  int height = 0;
  gtk_window_get_size(self->window_, &width, &height);  // logical pixels
  if (width == self->lastWidth_ && height == self->lastHeight_) return FALSE;  // a move only
  self->lastWidth_ = width;
  self->lastHeight_ = height;
  self->onResized_(width, height, self->maximized());
  return FALSE;
}

bool HostWindow::maximized() const { return window_ && gtk_window_is_maximized(window_); }

// Does nothing once the window is destroyed. ToggleMaximize chooses by the current state, and
// Close goes through the close sequence instead of destroying at once.
void HostWindow::apply(WindowAction action) {
  if (!window_) return;
  switch (action) {
    case WindowAction::Show: gtk_widget_show(GTK_WIDGET(window_)); break;
    case WindowAction::Hide: gtk_widget_hide(GTK_WIDGET(window_)); break;
    case WindowAction::Focus: gtk_window_present(window_); break;
    case WindowAction::Unminimize: gtk_window_deiconify(window_); break;
    case WindowAction::Minimize: gtk_window_iconify(window_); break;
    case WindowAction::Maximize: gtk_window_maximize(window_); break;
    case WindowAction::Unmaximize: gtk_window_unmaximize(window_); break;
    case WindowAction::ToggleMaximize:
      maximized() ? gtk_window_unmaximize(window_) : gtk_window_maximize(window_);
      break;
    case WindowAction::StartDragging: startMoveDrag(); break;
    case WindowAction::Close: requestClose(); break;
  }
}

void HostWindow::setAlwaysOnTop(bool value) {
  if (!window_) return;
  alwaysOnTop_ = value;
  gtk_window_set_keep_above(window_, value);
}

void HostWindow::setFullscreen(bool value) {
  if (!window_) return;
  // fullscreen_ is set right away, and onWindowState later overwrites it with the window manager's
  // answer.
  fullscreen_ = value;  // the window manager confirms through a window-state event
  value ? gtk_window_fullscreen(window_) : gtk_window_unfullscreen(window_);
}

// Only the fullscreen bit is tracked here; other state changes are ignored.
gboolean HostWindow::onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* self = static_cast<HostWindow*>(data);
  if (event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) {
    self->fullscreen_ = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  }
  return FALSE;
}

gboolean HostWindow::onFocusIn(GtkWidget*, GdkEventFocus*, gpointer data) {
  auto* self = static_cast<HostWindow*>(data);
  if (self->onFocus_) self->onFocus_();
  return FALSE;
}

// Null when there is no display or the window has no GdkWindow.
GdkMonitor* HostWindow::currentMonitor() const {
  GdkDisplay* display = gdk_display_get_default();
  GdkWindow* gdk_window = window_ ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr;
  return display && gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window) : nullptr;
}

// The move starts at the pointer's screen position with the primary button, timed as the current
// event.
void HostWindow::startMoveDrag() {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!gdk_window) return;
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(gdk_window)));
  GdkModifierType mask{};
  gdk_device_get_state(pointer, gdk_window, nullptr, &mask);
  // The page asks on a primary-button press; if the button is already up, a move would stick
  // to the pointer until the next click.
  if (!(mask & GDK_BUTTON1_MASK)) return;
  gint x = 0;
  gint y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(window_, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
}

// Reports physical pixels: the logical values times the integer scale factor, so 800×600 at scale
// 2 becomes 1600×1200. Without a GdkWindow the outer size equals the inner size and both positions
// stay default. Otherwise the outer values come from the frame extents, which include the window
// manager's frame.
WindowGeometry HostWindow::geometry() const {
  WindowGeometry g;
  if (!window_) return g;
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  gint w = 0;
  gint h = 0;
  gtk_window_get_size(window_, &w, &h);
  g.innerSize = {w * scale, h * scale};
  g.outerSize = g.innerSize;
  if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_))) {
    gint x = 0;
    gint y = 0;
    gdk_window_get_origin(gdk_window, &x, &y);
    g.innerPosition = {x * scale, y * scale};
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk_window, &frame);
    g.outerPosition = {frame.x * scale, frame.y * scale};
    g.outerSize = {frame.width * scale, frame.height * scale};
  }
  return g;
}

// Uses the window's own monitor, falls back to the primary one, and gives nullopt when neither
// exists. The size is multiplied by the scale, so a 1920×1080 area at scale 2 gives 3840×2160 with
// scale 2.0; the position is passed on as GDK reports it.
std::optional<MonitorGeometry> HostWindow::monitor() const {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkMonitor* m = nullptr;
  if (window_) {
    if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_))) {
      m = gdk_display_get_monitor_at_window(display, gdk_window);
    }
  }
  if (!m) m = gdk_display_get_primary_monitor(display);
  if (!m) return std::nullopt;
  GdkRectangle area{};
  gdk_monitor_get_geometry(m, &area);  // logical pixels
  const int scale = gdk_monitor_get_scale_factor(m);
  return MonitorGeometry{area.x, area.y, area.width * scale, area.height * scale, static_cast<double>(scale)};
}

// ---- closing ----------------------------------------------------------------------------------

void HostWindow::requestClose() {
  // A second request while closing, or after destruction, is ignored. The page's
  // __vellamHostRunClose is awaited if it exists, and the time-limit timer runs at the same time.
  if (closing_ || !window_) return;
  closing_ = true;
  closeCancel_ = g_cancellable_new();
  webkit_web_view_call_async_javascript_function(
      webview_, "return await (window.__vellamHostRunClose ? window.__vellamHostRunClose() : null);", -1, nullptr,
      nullptr, nullptr, closeCancel_, onCloseHandlersDone, nullptr);
  closeTimer_ = g_timeout_add(kCloseHandlerLimitMs, onCloseTimeout, this);
}

// No user data is passed; the window is found through the view's back-pointer, which is null once
// the HostWindow is gone. A cancellation from the destructor stops here. Any other error, such as
// a failing handler, still finishes the close.
void HostWindow::onCloseHandlersDone(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value) g_object_unref(value);
  const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  if (error) g_error_free(error);
  if (cancelled) return;
  if (auto* self = static_cast<HostWindow*>(g_object_get_data(source, kWindowKey))) self->finishClose();
}

// The timer has fired, so its id is cleared before finishClose, which would otherwise try to
// remove it.
gboolean HostWindow::onCloseTimeout(gpointer data) {
  auto* self = static_cast<HostWindow*>(data);
  self->closeTimer_ = 0;
  self->finishClose();
  return G_SOURCE_REMOVE;
}

// The first of handler completion and timeout destroys the window. Handler completion removes the
// timer; after a timeout, a late completion finds window_ already null.
void HostWindow::finishClose() {
  if (closeTimer_) {
    g_source_remove(closeTimer_);
    closeTimer_ = 0;
  }
  if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
}

// Returning TRUE stops GTK's own destruction, so the window manager's close button runs the same
// close sequence.
gboolean HostWindow::onDelete(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<HostWindow*>(data)->requestClose();
  return TRUE;  // the close sequence destroys the window
}

// window_ is cleared first, so every later method sees a destroyed window. The log entry,
// onPageGone and onDestroyed then follow in that order.
void HostWindow::onDestroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<HostWindow*>(data);
  self->window_ = nullptr;
  if (self->env_.log) self->env_.log->write("destroyed", self->label_, "");
  if (self->env_.onPageGone) self->env_.onPageGone(self->label_);
  if (self->env_.onDestroyed) self->env_.onDestroyed(self->label_);
}

void HostWindow::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<HostWindow*>(data);
  // A starting load reports the previous page as gone before its milestone.
  if (event == WEBKIT_LOAD_STARTED && self->env_.onPageGone) self->env_.onPageGone(self->label_);
  switch (event) {
    case WEBKIT_LOAD_STARTED: self->milestone("load-started"); break;
    case WEBKIT_LOAD_COMMITTED:
      // The commit enables the first-draw milestone, so draws of the blank view before any page
      // are not counted.
      self->committed_ = true;
      self->milestone("load-committed");
      break;
    case WEBKIT_LOAD_FINISHED: self->milestone("load-finished"); break;
    default: break;
  }
}

void HostWindow::milestone(const char* name) {
  if (env_.onMilestone) env_.onMilestone(label_, name);
}

gboolean HostWindow::onMapEvent(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<HostWindow*>(data)->milestone("window-mapped");
  return FALSE;
}

// Counts only draws after a commit, and disconnects itself so the milestone fires once.
gboolean HostWindow::onWebViewDraw(GtkWidget*, cairo_t*, gpointer data) {
  auto* self = static_cast<HostWindow*>(data);
  if (!self->committed_) return FALSE;
  self->milestone("first-draw");
  g_signal_handler_disconnect(self->webview_, self->drawHandler_);
  self->drawHandler_ = 0;
  return FALSE;
}

// The callback is moved to the heap and owned by the finish lambda through unique_ptr, which frees
// it after the call. The result arrives as JSON text. A failed evaluation or a value with no JSON
// form gives nullopt.
void HostWindow::evaluateJson(const std::string& script, std::function<void(std::optional<std::string>)> done) {
  using Done = std::function<void(std::optional<std::string>)>;
  auto finish = [](GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Done> callback(static_cast<Done*>(data));
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
    char* json = value ? jsc_value_to_json(value, 0) : nullptr;
    (*callback)(json ? std::optional<std::string>(json) : std::nullopt);
    g_free(json);
    if (value) g_object_unref(value);
  };
  webkit_web_view_evaluate_javascript(webview_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, finish, new Done(std::move(done)));
}

// ---- page events ------------------------------------------------------------------------------

gboolean HostWindow::onMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer data) {
  // The message is passed on as JSON text, or an empty string if it cannot be converted. Returning
  // TRUE tells WebKit that the reply will be answered, here by the channel.
  auto* self = static_cast<HostWindow*>(data);
  char* json = jsc_value_to_json(value, 0);
  self->env_.onMessage(*self, json ? json : "", jsc_value_get_context(value), reply);
  g_free(json);
  return TRUE;
}

gboolean HostWindow::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer data) {
  // Only navigation and new-window decisions are handled; the rest keep WebKit's default.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* self = static_cast<HostWindow*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* rawUri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = rawUri ? rawUri : "";
  const std::string& appOrigin = self->env_.config->appOrigin;

  // A new window never opens inside the app. An allowed external URL goes to openExternal when one
  // is set, and anything else is only logged.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    if (isExternalUrlAllowed(uri) && self->env_.openExternal) {
      self->env_.openExternal(uri, self->label_);
    } else if (self->env_.log) {
      self->env_.log->write("new-window-refused", self->label_, uri);
    }
    return TRUE;
  }
  // A blob URL counts only with the origin followed by "/"; for example, "blob:<origin>/abc"
  // passes but "blob:<origin>x/abc" does not.
  const bool ownPage = originOf(uri) == appOrigin || uri.rfind("blob:" + appOrigin + "/", 0) == 0 ||
                       uri == "about:blank" || uri == "about:srcdoc";
  // Returning FALSE leaves the decision to WebKit's default, which allows the navigation.
  if (ownPage) return FALSE;
  webkit_policy_decision_ignore(decision);
  if (self->env_.log) self->env_.log->write("navigation-refused", self->label_, uri);
  return TRUE;
}

// The title is recorded only when a log exists.
void HostWindow::onTitle(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<HostWindow*>(data);
  if (!self->env_.log) return;
  const char* title = webkit_web_view_get_title(self->webview_);
  self->env_.log->write("title", self->label_, title ? title : "");
}

// Items are removed while walking a copy of the list, because removal changes the menu's own list.
// Returning TRUE when nothing is left suppresses the menu.
gboolean HostWindow::onContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  // A page application has no history to walk and must not be reloaded by accident.
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* it = items; it; it = it->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(it->data);
    switch (webkit_context_menu_item_get_stock_action(item)) {
      case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
      case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
      case WEBKIT_CONTEXT_MENU_ACTION_STOP:
      case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
      case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
      case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
      case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
      case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
      case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
        webkit_context_menu_remove(menu, item);
        break;
      default: break;
    }
  }
  g_list_free(items);
  return webkit_context_menu_get_n_items(menu) == 0;  // nothing left: show no menu
}

void HostWindow::onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* self = static_cast<HostWindow*>(data);
  // The termination reason is logged as a number, and every termination reports the page as gone.
  if (self->env_.log) self->env_.log->write("web-process-terminated", self->label_, std::to_string(reason));
  if (self->env_.onPageGone) self->env_.onPageGone(self->label_);
  // A termination requested through the API is not reloaded. The counter is never reset, so a
  // window reloads at most three times in its life.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || self->crashReloads_ >= kMaxCrashReloads) return;
  ++self->crashReloads_;
  webkit_web_view_reload(view);
}

// Null for a null view, or for a view whose back-pointer the destructor has cleared.
const HostWindow* HostWindow::ofWebView(WebKitWebView* view) {
  return view ? static_cast<const HostWindow*>(g_object_get_data(G_OBJECT(view), kWindowKey)) : nullptr;
}

}  // namespace vellam::gtk
