#pragma once
// One native window with its webview: the page API script carrying the window's label and
// secret, the command message handler, navigation policy, and the close sequence that lets
// the page's close handlers run (at most 3 s) before the window is destroyed.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

#include "core/app_config.hpp"
#include "core/automation_log.hpp"
#include "platform/window_system.hpp"

namespace vellam::gtk {

class HostWindow;

// What windows share: the web context and the host's handlers for their events.
struct HostWindowEnv {
  WebKitWebContext* context = nullptr;
  const AppConfig* config = nullptr;
  std::string hostApiScript;   // the page API template
  bool developerMode = false;  // --page-root: inspector and console output
  AutomationLog* log = nullptr;
  // A command message arrived; the handler owns answering `reply` (it may keep a reference).
  std::function<void(HostWindow&, const std::string& json, JSCContext*, WebKitScriptMessageReply*)> onMessage;
  std::function<void(const std::string& label)> onDestroyed;
  std::function<void(const std::string& label)> onPageGone;  // navigation, crash or destruction
  std::function<void(const std::string& url, const std::string& label)> openExternal;
  // Start-up milestones of a window's first page: "load-started", "load-committed",
  // "load-finished", "window-mapped" and "first-draw" (the web view's first draw after commit).
  std::function<void(const std::string& label, const char* milestone)> onMilestone;
};

class HostWindow {
 public:
  HostWindow(const WindowSpec& spec, const HostWindowEnv& env);
  ~HostWindow();
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  const std::string& label() const { return label_; }
  // The window showing this web view, or null when it is none of ours (or already closing).
  static const HostWindow* ofWebView(WebKitWebView* view);
  const std::string& token() const { return token_; }
  bool alive() const { return window_ != nullptr; }
  GtkWindow* window() const { return window_; }
  std::string currentUri() const;
  void load(const std::string& url);
  // Runs `script` in the page and hands its value as JSON to `done` (nullopt on failure).
  void evaluateJson(const std::string& script, std::function<void(std::optional<std::string>)> done);
  // Hears every change of the inner size (logical pixels) and whether the window is maximised.
  void setOnResized(std::function<void(double width, double height, bool maximized)> listener);

  void apply(WindowAction action);
  void setAlwaysOnTop(bool value);
  bool alwaysOnTop() const { return alwaysOnTop_; }
  bool maximized() const;
  void setFullscreen(bool value);
  bool fullscreen() const { return fullscreen_; }
  // The monitor the window is on, null when unknown.
  GdkMonitor* currentMonitor() const;
  WindowGeometry geometry() const;
  std::optional<MonitorGeometry> monitor() const;

 private:
  static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer self);
  static void onDestroy(GtkWidget*, gpointer self);
  static gboolean onMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer self);
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self);
  static void onTitle(GObject*, GParamSpec*, gpointer self);
  static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                gpointer self);
  static void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  static void onCloseHandlersDone(GObject* source, GAsyncResult* result, gpointer);
  static gboolean onCloseTimeout(gpointer self);
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean onFocusIn(GtkWidget*, GdkEventFocus*, gpointer self);
  static gboolean onConfigure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean onMapEvent(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean onWebViewDraw(GtkWidget*, cairo_t*, gpointer self);
  void milestone(const char* name);

  std::string pageApiScript() const;
  void requestClose();
  void finishClose();
  void startMoveDrag();

  std::string label_;
  std::string token_;
  HostWindowEnv env_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* webview_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  bool alwaysOnTop_ = false;
  bool fullscreen_ = false;
  std::function<void()> onFocus_;
  std::function<void(double, double, bool)> onResized_;
  int lastWidth_ = 0;
  int lastHeight_ = 0;
  bool closing_ = false;
  guint closeTimer_ = 0;
  GCancellable* closeCancel_ = nullptr;
  int crashReloads_ = 0;
  bool committed_ = false;
  gulong drawHandler_ = 0;
};

}  // namespace vellam::gtk
