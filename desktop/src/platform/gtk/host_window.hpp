#pragma once
// One native window with its webview: the page API script carrying the window's label and
// secret, the command message handler, navigation policy, and the close sequence that lets
// the page's close handlers run (at most 3 s) before the window is destroyed.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

#include "lib/app_config.hpp"
#include "lib/automation_log.hpp"
#include "platform/window_system.hpp"

namespace vellam::gtk {

class HostWindow;

// What windows share: the web context and the host's handlers for their events.
struct HostWindowEnv {
  WebKitWebContext* context = nullptr;
  const AppConfig* config = nullptr;
  std::string host_api_script;  // the page API template
  bool developer_mode = false;  // --page-root: inspector and console output
  AutomationLog* log = nullptr;
  // A command message arrived; the handler owns answering `reply` (it may keep a reference).
  std::function<void(HostWindow&, const std::string& json, JSCContext*, WebKitScriptMessageReply*)> on_message;
  std::function<void(const std::string& label)> on_destroyed;
  std::function<void(const std::string& label)> on_page_gone;  // navigation, crash or destruction
  std::function<void(const std::string& url, const std::string& label)> open_external;
};

class HostWindow {
 public:
  HostWindow(const WindowSpec& spec, const HostWindowEnv& env);
  ~HostWindow();
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  const std::string& label() const { return label_; }
  const std::string& token() const { return token_; }
  bool alive() const { return window_ != nullptr; }
  GtkWindow* window() const { return window_; }
  std::string current_uri() const;

  void apply(WindowAction action);
  void set_always_on_top(bool value);
  bool always_on_top() const { return always_on_top_; }
  bool maximized() const;
  void set_fullscreen(bool value);
  bool fullscreen() const { return fullscreen_; }
  // The monitor the window is on, null when unknown.
  GdkMonitor* current_monitor() const;
  WindowGeometry geometry() const;
  std::optional<MonitorGeometry> monitor() const;

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_title(GObject*, GParamSpec*, gpointer self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                  gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  static void on_close_handlers_done(GObject* source, GAsyncResult* result, gpointer);
  static gboolean on_close_timeout(gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEventFocus*, gpointer self);

  std::string page_api_script() const;
  void request_close();
  void finish_close();
  void start_move_drag();

  std::string label_;
  std::string token_;
  HostWindowEnv env_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* webview_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  bool always_on_top_ = false;
  bool fullscreen_ = false;
  std::function<void()> on_focus_;
  bool closing_ = false;
  guint close_timer_ = 0;
  GCancellable* close_cancel_ = nullptr;
  int crash_reloads_ = 0;
};

}  // namespace vellam::gtk
