/*
 * Sizes and centres the main window in logical pixels. fit_main_window takes 90% of the monitor,
 * caps the width at 1536 and keeps a 16:9 shape, and centre_on places a size of that kind in the
 * middle of a monitor.
 */
#include "lib/window_fit.hpp"

#include <algorithm>
#include <cmath>

namespace vellam {
namespace {

constexpr double kMaxWidth = 1536.0;
constexpr LogicalSize kNoMonitorSize{1536, 864};

int round_half_away(double v) { return static_cast<int>(std::lround(v)); }

// A scale of zero or less is treated as 1, so the physical size is used as the logical size.
double logical(int physical, double scale) { return scale > 0 ? physical / scale : physical; }

}  // namespace

// For example, 1920×900 physical at scale 1 leaves 1728×810. A width of 1536 would need a height
// of 864, which is more than 810, so the height wins and the result is 1440×810. With no usable
// monitor the result is 1536×864.
LogicalSize fit_main_window(const std::optional<MonitorGeometry>& monitor) {
  if (!monitor || monitor->physical_width <= 0 || monitor->physical_height <= 0) return kNoMonitorSize;
  const double available_w = logical(monitor->physical_width, monitor->scale) * 0.9;
  const double available_h = logical(monitor->physical_height, monitor->scale) * 0.9;
  const double w = std::min(available_w, kMaxWidth);
  if (available_h < w * 9.0 / 16.0) {
    return {round_half_away(16.0 * available_h / 9.0), round_half_away(available_h)};
  }
  return {round_half_away(w), round_half_away(w * 9.0 / 16.0)};
}

// For example, a 1920×1080 monitor at scale 1 and a 1536×864 window give an offset of (192, 108)
// from the monitor's origin.
LogicalPoint centre_on(const MonitorGeometry& monitor, LogicalSize size) {
  const double w = logical(monitor.physical_width, monitor.scale);
  const double h = logical(monitor.physical_height, monitor.scale);
  return {monitor.x + round_half_away((w - size.width) / 2.0),
          monitor.y + round_half_away((h - size.height) / 2.0)};
}

}  // namespace vellam
