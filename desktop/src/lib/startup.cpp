/*
 * Creates the main window hidden, fits and centres it on its monitor, then shows and focuses it.
 * It keeps the window above others briefly and clears that later on the UI thread.
 */
#include "lib/startup.hpp"

#include <chrono>

namespace vellam {

std::optional<std::string> start_main_window(const AppConfig& config, WindowSystem& windows,
                                             Scheduler& scheduler, LaunchRaise* raise) {
  WindowSpec spec;
  spec.label = config.main_label;
  spec.url = app_page_url(config, config.main_page);
  spec.title = config.main_title;
  spec.size = config.main_initial_size;
  spec.min_size = config.main_minimum_size;
  spec.decorated = config.main_decorated;
  // The window is created hidden so the resize and move happen before it is seen.
  spec.visible = false;
  if (auto error = windows.create_window(spec)) return error;

  const std::string& label = config.main_label;
  const auto monitor = windows.monitor_of(label);
  const LogicalSize size = fit_main_window(monitor);
  windows.set_size(label, size);
  // Without a known monitor, the default size is still set but the position is left to the window
  // system.
  if (monitor) windows.move(label, centre_on(*monitor, size));

  windows.apply(label, WindowAction::Unminimize);
  windows.apply(label, WindowAction::Show);
  windows.apply(label, WindowAction::Focus);
  if (raise) raise->start();
  windows.set_always_on_top(label, true);
  // After 800 ms the keep-above flag is cleared; with a LaunchRaise, only when take() returns
  // true. `label` is copied because the task outlives this call, and `windows` is captured by
  // reference, so it must outlive the task.
  scheduler.post_to_ui_after(std::chrono::milliseconds(800), [&windows, label, raise] {
    if (!raise || raise->take()) windows.set_always_on_top(label, false);
  });
  return std::nullopt;
}

}  // namespace vellam
