// Bringing up the main window against a recording window system, and the start-up trace.
#include "core/startup.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "core/startup_trace.hpp"
#include "support/fake_host.hpp"

namespace vellam {
namespace {

using namespace vellam::testing;

// On a 1280x720 monitor at scale 1, the fit is 90 percent, 1152x648. Centring gives
// (1280-1152)/2=64 and (720-648)/2=36. The log must show create, size and move, then three
// numbered actions and the raise, in exactly this order.
TEST(Startup, CreatesFitsCentresAndRaisesTheMainWindowBriefly) {
  FakeWindows windows;
  windows.monitor = MonitorGeometry{0, 0, 1280, 720, 1.0};
  ManualScheduler scheduler;
  ASSERT_EQ(startMainWindow(AppConfig{}, windows, scheduler), std::nullopt);

  const WindowSpec& spec = windows.windows.at("studio").spec;
  EXPECT_EQ(spec.url, "vellam://app/index.html");
  EXPECT_EQ(spec.title, "栖文");
  EXPECT_FALSE(spec.decorated);
  EXPECT_FALSE(spec.visible);  // shown only once fitted
  EXPECT_EQ(spec.minSize, (LogicalSize{960, 540}));
  const std::vector<std::string> expected{"create studio", "size 1152x648", "move 64,36", "action 2",
                                          "action 0", "action 1", "on-top"};
  EXPECT_EQ(windows.log, expected);

  // Exactly one delayed task is scheduled, for 800 ms. Running it by hand takes the window off
  // always-on-top again.
  ASSERT_EQ(scheduler.delayed.size(), 1u);
  EXPECT_EQ(scheduler.delayed[0].first, std::chrono::milliseconds(800));
  scheduler.delayed[0].second();
  EXPECT_FALSE(windows.windows.at("studio").onTop);
}

TEST(Startup, NoMonitorKeepsDefaultSizeAndCreationErrorsAreReported) {
  FakeWindows windows;
  ManualScheduler scheduler;
  // Without monitor geometry the default 1536x864 is used, and the log has no move step.
  ASSERT_EQ(startMainWindow(AppConfig{}, windows, scheduler), std::nullopt);
  EXPECT_EQ(windows.log[1], "size 1536x864");
  EXPECT_EQ(windows.log[2], "action 2");  // not moved without a monitor

  FakeWindows broken;
  broken.failCreate = true;
  // A failing window creation is returned as its error text instead of being thrown.
  EXPECT_EQ(startMainWindow(AppConfig{}, broken, scheduler), "no display");
}

TEST(StartupTraceTest, ReportsTheMainWindowOnce) {
  // The clock is a fixed lambda, so the reported time is known in advance. bootReady answers only
  // for the main window's label, only once, and only while tracing is on.
  StartupTrace trace(true, [] { return 42LL; });
  EXPECT_EQ(trace.bootReady("tool-correct", "studio"), "");
  EXPECT_EQ(trace.bootReady("studio", "studio"), "boot-ready-ms=42");
  EXPECT_EQ(trace.bootReady("studio", "studio"), "");
  StartupTrace off(false, [] { return 42LL; });
  EXPECT_EQ(off.bootReady("studio", "studio"), "");
}

TEST(StartupTraceTest, MarksOnceOnTheProcessClockAndHandsTheReadyTimeOn) {
  long long now = 100;
  StartupTrace trace(true, [&now] { return now; });
  std::vector<long long> ready;
  trace.setOnMainReady([&ready](long long ms) { ready.push_back(ms); });
  EXPECT_EQ(trace.mark("gtk-init"), "startup-mark gtk-init=100");
  now = 150;
  EXPECT_EQ(trace.mark("gtk-init"), "") << "a milestone is reported once";
  // A page stamp of epoch 10'040 when the wall clock says 10'150 at process time 150: 40 ms in.
  EXPECT_EQ(trace.markFromWallClock("page-bundle-evaluated", 10'040.4, 10'150.0), "startup-mark page-bundle-evaluated=40");
  now = 900;
  EXPECT_EQ(trace.bootReady("tool-correct", "studio"), "");
  EXPECT_EQ(trace.bootReady("studio", "studio"), "boot-ready-ms=900");
  EXPECT_EQ(trace.bootReady("studio", "studio"), "");
  // The ready callback gets the same time that bootReady reports, and gets it only once.
  EXPECT_EQ(ready, std::vector<long long>{900});

  // With tracing off, no mark or ready line is produced and the ready callback never runs.
  StartupTrace off(false, [] { return 1LL; });
  bool called = false;
  off.setOnMainReady([&called](long long) { called = true; });
  EXPECT_EQ(off.mark("gtk-init"), "");
  EXPECT_EQ(off.bootReady("studio", "studio"), "");
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace vellam
