#pragma once
// The 16:9 lock of a detached module window. Fed every resize of the window (inner size in
// logical pixels), it answers the size to ask for, or nothing. The resize that follows a request
// is the window manager's answer and is never corrected; later resizes are compared with their
// 16:9 size within ±1 px. So a window manager that delivers a resize in steps, one pixel off, or
// keeps a size of its own, never starts a tug of war. Safe to call from any thread.
#include <mutex>
#include <optional>

#include "core/app_config.hpp"

namespace vellam {

class AspectLock {
 public:
  AspectLock(LogicalSize minimum, double currentWidth, double currentHeight);

  // The size to resize the window to, when the new size breaks the ratio.
  std::optional<LogicalSize> onResize(double width, double height, bool maximized);

 private:
  static bool near(double a, double b, double tolerance) { return a - b <= tolerance && b - a <= tolerance; }

  std::mutex mutex_;
  const LogicalSize minimum_;
  double lastWidth_;
  double lastHeight_;
  std::optional<LogicalSize> asked_;  // what the lock last asked for, until it arrives
};

}  // namespace vellam
