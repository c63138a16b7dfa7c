#include "core/aspect_lock.hpp"

#include <algorithm>
#include <cmath>

namespace vellam {

AspectLock::AspectLock(LogicalSize minimum, double currentWidth, double currentHeight)
    : minimum_(minimum), lastWidth_(currentWidth), lastHeight_(currentHeight) {}

std::optional<LogicalSize> AspectLock::onResize(double w, double h, bool maximized) {
  std::lock_guard lock(mutex_);
  const auto record = [this](double width, double height) {
    lastWidth_ = width;
    lastHeight_ = height;
  };
  if (maximized) {
    record(w, h);
    asked_.reset();
    return std::nullopt;
  }
  if (asked_) {
    // The window manager's answer to what the lock asked: that size (±1 px), a step on the way
    // there, or a size of its own (a low screen). None of them is the user's, and correcting them
    // would start a tug of war; a size that is not the asked one is simply taken as it is.
    record(w, h);
    asked_.reset();
    return std::nullopt;
  }
  const double dw = std::abs(w - lastWidth_);
  const double dh = std::abs(h - lastHeight_);
  if (dw < 1.0 && dh < 1.0) return std::nullopt;

  double width = w;
  double height = h;
  if (dw >= dh) {
    height = width * 9.0 / 16.0;
  } else {
    width = height * 16.0 / 9.0;
  }
  width = std::max(width, static_cast<double>(minimum_.width));
  height = std::max(height, static_cast<double>(minimum_.height));
  if (width / height > 16.0 / 9.0) {
    width = height * 16.0 / 9.0;
  } else {
    height = width * 9.0 / 16.0;
  }
  const LogicalSize target{static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height))};
  if (near(target.width, w, 1.0) && near(target.height, h, 1.0)) {
    record(w, h);
    return std::nullopt;
  }
  // Already asked for this size and the window is on its way there (or the window manager
  // keeps it elsewhere): asking again would only start a tug of war.
  if (asked_ && near(target.width, asked_->width, 1.0) && near(target.height, asked_->height, 1.0)) {
    record(w, h);
    return std::nullopt;
  }
  record(target.width, target.height);
  asked_ = target;
  return target;
}

}  // namespace vellam
