#pragma once
// Sizing the main window to its monitor: 90 % of the monitor's logical area, at most 1536 wide,
// always 16:9, limited by height on wide, low monitors. Halves round away from zero.
#include <optional>

#include "core/app_config.hpp"

namespace vellam {

struct MonitorGeometry {
  int x = 0;              // logical position of the monitor's top-left corner
  int y = 0;
  int physicalWidth = 0;
  int physicalHeight = 0;
  double scale = 1.0;     // physical pixels per logical pixel
};

// The logical size for the main window; 1536 x 864 when no monitor is known.
LogicalSize fitMainWindow(const std::optional<MonitorGeometry>& monitor);

struct LogicalPoint {
  int x = 0;
  int y = 0;
  bool operator==(const LogicalPoint&) const = default;
};

// Top-left corner that centres a window of `size` on `monitor`.
LogicalPoint centreOn(const MonitorGeometry& monitor, LogicalSize size);

}  // namespace vellam
