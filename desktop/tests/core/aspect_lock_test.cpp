// The 16:9 lock of module windows, fed resizes as a window manager would deliver them.
#include "core/aspect_lock.hpp"

#include <gtest/gtest.h>

namespace vellam {
namespace {

struct Drag {
  const char* what;
  double width;
  double height;
  std::optional<LogicalSize> asked;
};

TEST(AspectLock, CorrectsUserResizesToSixteenByNine) {
  const Drag drags[] = {
      {"right edge to 1600", 1600, 720, LogicalSize{1600, 900}},
      {"bottom edge to 900", 1280, 900, LogicalSize{1600, 900}},
      {"below the minimum", 800, 700, LogicalSize{960, 540}},
      {"already 16:9", 1920, 1080, std::nullopt},
      {"less than a pixel", 1280.6, 720.4, std::nullopt},
  };
  for (const Drag& d : drags) {
    AspectLock lock({960, 540}, 1280, 720);
    EXPECT_EQ(lock.onResize(d.width, d.height, false), d.asked) << d.what;
  }
}

TEST(AspectLock, AMaximisedWindowIsLeftAlone) {
  AspectLock lock({960, 540}, 1280, 720);
  EXPECT_EQ(lock.onResize(1920, 1050, true), std::nullopt);
  // Restored to its old size: nothing to correct.
  EXPECT_EQ(lock.onResize(1280, 720, false), std::nullopt);
}

TEST(AspectLock, ItsOwnResizeArrivingInStepsOrOffByOneIsNotCorrectedAgain) {
  AspectLock lock({960, 540}, 1280, 720);
  ASSERT_EQ(lock.onResize(1600, 720, false), (LogicalSize{1600, 900}));
  // The window manager delivers the asked size in two steps, the second one pixel off.
  EXPECT_EQ(lock.onResize(1600, 800, false), std::nullopt);
  EXPECT_EQ(lock.onResize(1601, 900, false), std::nullopt);
  // A later drag by the user is corrected again.
  EXPECT_EQ(lock.onResize(1601, 1100, false), (LogicalSize{1956, 1100}));
}

TEST(AspectLock, AWindowManagerThatKeepsItsOwnSizeEndsTheExchange) {
  AspectLock lock({960, 540}, 1280, 720);
  ASSERT_EQ(lock.onResize(1600, 720, false), (LogicalSize{1600, 900}));
  // The screen is too low for 900: the window manager keeps 1600 x 850 and reports it twice.
  EXPECT_EQ(lock.onResize(1600, 850, false), std::nullopt);
  EXPECT_EQ(lock.onResize(1600, 850, false), std::nullopt);
}

}  // namespace
}  // namespace vellam
