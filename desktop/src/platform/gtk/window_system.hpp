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

  std::optional<std::string> create_window(const WindowSpec& spec) override;
  bool exists(const std::string& label) override;
  bool apply(const std::string& label, WindowAction action) override;
  bool set_always_on_top(const std::string& label, bool value) override;
  bool set_fullscreen(const std::string& label, bool value) override;
  bool set_size(const std::string& label, LogicalSize size) override;
  bool move(const std::string& label, LogicalPoint position) override;
  std::optional<bool> is_maximized(const std::string& label) override;
  std::optional<bool> is_always_on_top(const std::string& label) override;
  std::optional<bool> is_fullscreen(const std::string& label) override;
  std::optional<WindowGeometry> geometry(const std::string& label) override;
  std::optional<MonitorGeometry> monitor_of(const std::string& label) override;
  std::vector<MonitorInfo> monitors() override;
  std::optional<MonitorInfo> window_monitor(const std::string& label) override;
  void add_page_gone_listener(std::function<void(const std::string& label)> listener) override;
  std::optional<std::string> open_external(const std::string& url, const std::string& label) override;

  // The native window of a live label, else null (main loop only).
  GtkWindow* native_window(const std::string& label) {
    HostWindow* w = find(label);
    return w ? w->window() : nullptr;
  }

  // Called when the window with this label is gone; `studio`'s going ends the main loop.
  void set_on_window_gone(std::function<void(const std::string& label)> handler);

 private:
  HostWindow* find(const std::string& label);  // main loop only; live windows only
  template <typename T>
  std::optional<T> with_window(const std::string& label, std::function<T(HostWindow&)> fn);
  std::optional<std::string> open_on_ui(const std::string& url, const std::string& label);

  GtkScheduler& scheduler_;
  HostWindowEnv env_;
  std::map<std::string, std::unique_ptr<HostWindow>> windows_;
  std::function<void(const std::string&)> on_window_gone_;
  std::vector<std::function<void(const std::string&)>> page_gone_listeners_;  // main loop only
};

}  // namespace vellam::gtk
