/*
 * Creates the main window hidden, sizes it and centres it before showing it, then keeps it topmost
 * until a callback 800 ms later on the UI thread.
 */
#include "core/startup.hpp"

#include <chrono>

namespace vellam {

std::optional<std::string> startMainWindow(const AppConfig& config, WindowSystem& windows, Scheduler& scheduler,
                                           LaunchRaise* raise) {
  WindowSpec spec;
  spec.label = config.mainLabel;
  spec.url = appPageUrl(config, config.mainPage);
  spec.title = config.mainTitle;
  spec.size = config.mainInitialSize;
  spec.minSize = config.mainMinimumSize;
  spec.decorated = config.mainDecorated;
  spec.visible = false;
  // The window stays hidden while it is resized and moved, so it first appears in its final place.
  if (auto error = windows.createWindow(spec)) return error;

  const std::string& label = config.mainLabel;
  const auto monitor = windows.monitorOf(label);
  const LogicalSize size = fitMainWindow(monitor);
  windows.setSize(label, size);
  // fitMainWindow's size is applied even when the monitor is unknown, but the window is centred
  // only when a monitor is known.
  if (monitor) windows.move(label, centreOn(*monitor, size));

  windows.apply(label, WindowAction::Unminimize);
  windows.apply(label, WindowAction::Show);
  windows.apply(label, WindowAction::Focus);
  if (raise) raise->start();
  windows.setAlwaysOnTop(label, true);
  scheduler.postToUiAfter(std::chrono::milliseconds(800), [&windows, label, raise] {
    // windows is captured by reference, so it must outlive this callback. When take() reports
    // false, for example because a retreat already took the raise, topmost is left as the retreat
    // set it.
    if (!raise || raise->take()) windows.setAlwaysOnTop(label, false);
  });
  return std::nullopt;
}

}  // namespace vellam
