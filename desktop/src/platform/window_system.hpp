#pragma once
// The native windows, each showing one webview, found by label (at most one window per label).
//
// Every method may be called from any thread; implementations apply changes on the window
// event loop in call order. A label with no window is not an error: actions report false and
// queries give nullopt.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/app_config.hpp"
#include "core/window_fit.hpp"

namespace vellam {

struct PhysicalPoint {
  int x = 0;
  int y = 0;
};

struct PhysicalSize {
  int width = 0;
  int height = 0;
};

struct WindowGeometry {
  PhysicalPoint outerPosition;
  PhysicalPoint innerPosition;
  PhysicalSize outerSize;
  PhysicalSize innerSize;
};

// What a new window looks like and which page it shows.
struct WindowSpec {
  std::string label;
  std::string url;    // address on the application's origin
  std::string title;
  LogicalSize size{800, 600};
  LogicalSize minSize{0, 0};
  std::optional<LogicalPoint> position;  // centred on the primary monitor when empty
  bool decorated = false;
  bool resizable = true;
  bool transparent = false;
  bool visible = true;
  bool focused = true;
  bool focusable = true;
  bool alwaysOnTop = false;
  bool skipTaskbar = false;
  std::string startScript;        // extra script run in the top frame before the page's own scripts
  std::function<void()> onFocus;  // run on the window event loop whenever the window gets focus
};

// One monitor as the system lists it.
struct MonitorInfo {
  std::string name;  // empty when the system gives none
  MonitorGeometry geometry;
  bool primary = false;
};

enum class WindowAction {
  Show,
  Focus,
  Unminimize,
  Minimize,
  Maximize,
  Unmaximize,
  ToggleMaximize,
  StartDragging,  // move with the pointer while the primary button is held
  Close,          // runs the page's close handlers (at most 3 s), then destroys the window
  Hide,
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  // Error text when the window cannot be created; creating an existing label is an error.
  virtual std::optional<std::string> createWindow(const WindowSpec& spec) = 0;
  virtual bool exists(const std::string& label) = 0;

  virtual bool apply(const std::string& label, WindowAction action) = 0;
  virtual bool setAlwaysOnTop(const std::string& label, bool value) = 0;
  virtual bool setFullscreen(const std::string& label, bool value) = 0;
  virtual bool setSize(const std::string& label, LogicalSize size) = 0;
  virtual bool move(const std::string& label, LogicalPoint position) = 0;

  virtual std::optional<bool> isMaximized(const std::string& label) = 0;
  virtual std::optional<bool> isAlwaysOnTop(const std::string& label) = 0;
  virtual std::optional<bool> isFullscreen(const std::string& label) = 0;
  virtual std::optional<WindowGeometry> geometry(const std::string& label) = 0;
  // The monitor the window is on, else the primary one; nullopt when none is known.
  virtual std::optional<MonitorGeometry> monitorOf(const std::string& label) = 0;
  // Every monitor in the system's order.
  virtual std::vector<MonitorInfo> monitors() = 0;
  // The monitor the window is on; nullopt when the window or its monitor is unknown.
  virtual std::optional<MonitorInfo> windowMonitor(const std::string& label) = 0;

  // The address the window's page shows now; nullopt when there is no such window.
  virtual std::optional<std::string> currentUrl(const std::string& label) = 0;
  // Loads `url` (already checked) in the window; false when there is no such window.
  virtual bool navigate(const std::string& label, const std::string& url) = 0;
  // `listener` hears every size change of the window: its inner size in logical pixels and
  // whether it is maximised. Called on the window event loop; false when there is no such window.
  virtual bool onResized(const std::string& label,
                         std::function<void(double width, double height, bool maximized)> listener) = 0;

  // `listener` hears the label of every window whose page goes away: a navigation or reload
  // starts, its web process ends, or the window is destroyed. Called on the window event loop.
  virtual void addPageGoneListener(std::function<void(const std::string& label)> listener) = 0;

  // Hands a checked external address to the system's default handler; error text on failure.
  virtual std::optional<std::string> openExternal(const std::string& url, const std::string& label) = 0;
};

}  // namespace vellam
