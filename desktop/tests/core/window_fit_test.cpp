/*
 * Tests fitMainWindow, which sizes the main window to 90 percent of the monitor's logical area at
 * 16:9, capped at 1536x864. Also tests centreOn, which places a logical size in the middle of a
 * monitor.
 */
#include "core/window_fit.hpp"

#include <gtest/gtest.h>

namespace vellam {
namespace {

struct FitCase {
  int width;
  int height;
  double scale;
  LogicalSize expected;
};

TEST(WindowFit, FitsToNinetyPercentAt16By9) {
  // For example, 2560x1600 at scale 2 is 1280x800 logical; 90 percent of the width is 1152, which
  // at 16:9 is 648 high and fits under 720.
  const FitCase cases[] = {
      {1920, 1080, 1.0, {1536, 864}},  // capped at 1536 wide
      {1280, 720, 1.0, {1152, 648}},
      {2560, 1600, 2.0, {1152, 648}},  // physical size divided by the scale
      {1600, 600, 1.0, {960, 540}},    // wide and low: height limits
      {3840, 2160, 1.5, {1536, 864}},
      {1366, 768, 1.0, {1229, 691}},   // 1229.4 x 691.5: halves round away from zero
      {1000, 500, 1.0, {800, 450}},
  };
  for (const FitCase& c : cases) {
    EXPECT_EQ(fitMainWindow(MonitorGeometry{0, 0, c.width, c.height, c.scale}), c.expected)
        << c.width << "x" << c.height << "@" << c.scale;
  }
}

TEST(WindowFit, WithoutMonitorUsesDefaultSize) {
  EXPECT_EQ(fitMainWindow(std::nullopt), (LogicalSize{1536, 864}));
  EXPECT_EQ(fitMainWindow(MonitorGeometry{0, 0, 0, 0, 1.0}), (LogicalSize{1536, 864}));
}

TEST(WindowFit, CentresOnTheMonitorInLogicalPixels) {
  const MonitorGeometry second{1920, 0, 2560, 1600, 2.0};
  // At scale 2 the monitor is 1280x800 logical, so x = 1920 + (1280-1152)/2 and y = (800-648)/2 =
  // 76; the monitor's origin is added unscaled.
  EXPECT_EQ(centreOn(second, {1152, 648}), (LogicalPoint{1920 + 64, 76}));
  EXPECT_EQ(centreOn(MonitorGeometry{0, 0, 1920, 1080, 1.0}, {1536, 864}), (LogicalPoint{192, 108}));
}

}  // namespace
}  // namespace vellam
