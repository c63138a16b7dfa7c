#pragma once
// The GTK window system: HostWindows by label, every call carried onto the main loop.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/host_window.hpp"
#include "platform/gtk/scheduler.hpp"
#include "platform/window_system.hpp"

namespace vellam::gtk {

class GtkWindowSystem final : public WindowSystem {
 public:
  GtkWindowSystem(GtkScheduler& scheduler, HostWindowEnv env);
  ~GtkWindowSystem() override;

  std::optional<std::string> createWindow(const WindowSpec& spec) override;
  bool exists(const std::string& label) override;
  bool apply(const std::string& label, WindowAction action) override;
  bool setAlwaysOnTop(const std::string& label, bool value) override;
  bool setFullscreen(const std::string& label, bool value) override;
  bool setSize(const std::string& label, LogicalSize size) override;
  bool move(const std::string& label, LogicalPoint position) override;
  std::optional<bool> isMaximized(const std::string& label) override;
  std::optional<bool> isAlwaysOnTop(const std::string& label) override;
  std::optional<bool> isFullscreen(const std::string& label) override;
  std::optional<WindowGeometry> geometry(const std::string& label) override;
  std::optional<MonitorGeometry> monitorOf(const std::string& label) override;
  std::vector<MonitorInfo> monitors() override;
  std::optional<MonitorInfo> windowMonitor(const std::string& label) override;
  std::optional<std::string> currentUrl(const std::string& label) override;
  bool navigate(const std::string& label, const std::string& url) override;
  bool onResized(const std::string& label, std::function<void(double, double, bool)> listener) override;
  void addPageGoneListener(std::function<void(const std::string& label)> listener) override;
  std::optional<std::string> openExternal(const std::string& url, const std::string& label) override;

  // The native window of a live label, else null (main loop only).
  GtkWindow* nativeWindow(const std::string& label) {
    HostWindow* w = find(label);
    return w ? w->window() : nullptr;
  }

  // The live window with this label, else null (main loop only).
  HostWindow* hostWindow(const std::string& label) { return find(label); }

  // Called when the window with this label is gone; `studio`'s going ends the main loop.
  void setOnWindowGone(std::function<void(const std::string& label)> handler);

 private:
  HostWindow* find(const std::string& label);  // main loop only; live windows only
  template <typename T>
  std::optional<T> withWindow(const std::string& label, std::function<T(HostWindow&)> fn);
  std::optional<std::string> openOnUi(const std::string& url, const std::string& label);

  GtkScheduler& scheduler_;
  HostWindowEnv env_;
  std::map<std::string, std::unique_ptr<HostWindow>> windows_;
  std::function<void(const std::string&)> onWindowGone_;
  std::vector<std::function<void(const std::string&)>> pageGoneListeners_;  // main loop only
};

}  // namespace vellam::gtk
