/*
 * Sizes the main window from a monitor's physical size and scale, and centres it, working in
 * logical pixels throughout.
 */
#include "core/window_fit.hpp"

#include <algorithm>
#include <cmath>

namespace vellam {
namespace {

constexpr double kMaxWidth = 1536.0;
constexpr LogicalSize kNoMonitorSize{1536, 864};

int roundHalfAway(double v) { return static_cast<int>(std::lround(v)); }

// A scale of zero or below is treated as 1, so the physical size is used unchanged.
double logical(int physical, double scale) { return scale > 0 ? physical / scale : physical; }

}  // namespace

LogicalSize fitMainWindow(const std::optional<MonitorGeometry>& monitor) {
  if (!monitor || monitor->physicalWidth <= 0 || monitor->physicalHeight <= 0) return kNoMonitorSize;
  const double availableW = logical(monitor->physicalWidth, monitor->scale) * 0.9;
  const double availableH = logical(monitor->physicalHeight, monitor->scale) * 0.9;
  const double w = std::min(availableW, kMaxWidth);
  // Picks the height-limited case when 16:9 at the capped width would not fit. For 1920x800 at
  // scale 1, w=1536 needs 864 but only 720 is available, giving 1280x720. For 2560x1080, 972 >=
  // 864, giving 1536x864.
  if (availableH < w * 9.0 / 16.0) {
    return {roundHalfAway(16.0 * availableH / 9.0), roundHalfAway(availableH)};
  }
  return {roundHalfAway(w), roundHalfAway(w * 9.0 / 16.0)};
}

LogicalPoint centreOn(const MonitorGeometry& monitor, LogicalSize size) {
  const double w = logical(monitor.physicalWidth, monitor.scale);
  const double h = logical(monitor.physicalHeight, monitor.scale);
  // Adds half the spare logical space to the monitor's origin. For example, a 1920-wide monitor
  // with a 1536-wide window gives x + 192.
  return {monitor.x + roundHalfAway((w - size.width) / 2.0), monitor.y + roundHalfAway((h - size.height) / 2.0)};
}

}  // namespace vellam
