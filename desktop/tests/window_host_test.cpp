// Start-up and the window commands against a recording window system.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "lib/grants.hpp"
#include "lib/host_commands.hpp"
#include "lib/startup.hpp"
#include "lib/window_commands.hpp"
#include "fake_host.hpp"

namespace vellam {
namespace {

using nlohmann::json;
using namespace vellam::testing;

// With a 1280 by 720 monitor at scale 1, the window is sized 1152 by 648, nine tenths of it, and
// moved to ((1280-1152)/2, (720-648)/2) = (64, 36).
TEST(Startup, CreatesFitsCentresAndRaisesTheMainWindowBriefly) {
  FakeWindows windows;
  windows.monitor = MonitorGeometry{0, 0, 1280, 720, 1.0};
  ManualScheduler scheduler;
  ASSERT_EQ(start_main_window(AppConfig{}, windows, scheduler), std::nullopt);

  const WindowSpec& spec = windows.windows.at("studio").spec;
  EXPECT_EQ(spec.url, "vellam://app/index.html");
  EXPECT_EQ(spec.title, "栖文");
  EXPECT_FALSE(spec.decorated);
  EXPECT_FALSE(spec.visible);  // shown only once fitted
  EXPECT_EQ(spec.min_size, (LogicalSize{960, 540}));
  // The log fixes the order: create hidden, size, move, then three actions by enum value (1 is
  // Focus), then on-top.
  const std::vector<std::string> expected{"create studio", "size 1152x648", "move 64,36", "action 2",
                                          "action 0", "action 1", "on-top"};
  EXPECT_EQ(windows.log, expected);

  // The only delayed task, after 800 ms, drops the on-top raise; running it by hand shows that.
  ASSERT_EQ(scheduler.delayed.size(), 1u);
  EXPECT_EQ(scheduler.delayed[0].first, std::chrono::milliseconds(800));
  scheduler.delayed[0].second();
  EXPECT_FALSE(windows.windows.at("studio").on_top);
}

TEST(Startup, NoMonitorKeepsDefaultSizeAndCreationErrorsAreReported) {
  FakeWindows windows;
  ManualScheduler scheduler;
  // Without a monitor, the default 1536 by 864 is kept and no move line appears between size and
  // the first action.
  ASSERT_EQ(start_main_window(AppConfig{}, windows, scheduler), std::nullopt);
  EXPECT_EQ(windows.log[1], "size 1536x864");
  EXPECT_EQ(windows.log[2], "action 2");  // not moved without a monitor

  FakeWindows broken;
  broken.fail_create = true;
  // A creation failure's message is returned unchanged from start_main_window.
  EXPECT_EQ(start_main_window(AppConfig{}, broken, scheduler), "no display");
}

class WindowCommandsTest : public ::testing::Test {
 protected:
  // host_ takes references to the members declared before it, and router_ needs registry_, so the
  // declaration order below must hold.
  WindowCommandsTest()
      : trace_(true, [] { return 1234LL; }),
        host_{config_, paths_, windows_, scheduler_, dialogs_, trace_, secrets_, faults_},
        router_(registry_, default_grant_patterns(), config_.app_origin) {
    windows_.windows["studio"];
    register_window_commands(registry_, host_);
    register_host_commands(registry_, host_);
  }

  // Calls go through the router with the default grant patterns and the app origin, like a page
  // call from `caller`.
  CommandResult call(const std::string& name, json args, const std::string& caller = "studio") {
    return router_.run({name, std::move(args), caller});
  }

  AppConfig config_;
  AppPaths paths_;
  FakeWindows windows_;
  ManualScheduler scheduler_;
  ScriptedDialogs dialogs_;
  StartupTrace trace_;
  MemorySecrets secrets_;
  TestFaults faults_;
  HostServices host_;
  CommandRegistry registry_;
  CommandRouter router_;
};

TEST_F(WindowCommandsTest, ActOnTheNamedWindow) {
  EXPECT_EQ(call("window:is_maximized", {{"label", "studio"}}).value, false);
  EXPECT_TRUE(call("window:toggle_maximize", {{"label", "studio"}}).ok);
  EXPECT_EQ(call("window:is_maximized", {{"label", "studio"}}).value, true);
  EXPECT_TRUE(call("window:set_always_on_top", {{"label", "studio"}, {"value", true}}).ok);
  EXPECT_EQ(call("window:is_always_on_top", json::object()).value, true);  // label defaults to the caller
  EXPECT_EQ(call("window:inner_size", {{"label", "studio"}}).value, (json{{"width", 800}, {"height", 600}}));
  EXPECT_EQ(call("window:outer_position", {{"label", "studio"}}).value, (json{{"x", 10}, {"y", 20}}));
}

TEST_F(WindowCommandsTest, MissingWindowIsSuccessWithoutEffect) {
  for (const char* name : {"window:minimize", "window:close", "window:is_maximized", "window:inner_size",
                           "window:is_always_on_top"}) {
    // tool-correct is not an existing window, so each command succeeds with a null value and acts
    // on nothing.
    const CommandResult r = call(name, {{"label", "tool-correct"}});
    EXPECT_TRUE(r.ok) << name;
    EXPECT_TRUE(r.value.is_null()) << name;
  }
  // A setter without its value argument fails instead of assuming one.
  const CommandResult no_value = call("window:set_always_on_top", {{"label", "studio"}});
  EXPECT_FALSE(no_value.ok);
  EXPECT_EQ(no_value.error, "缺少参数 value");
}

TEST_F(WindowCommandsTest, OpenExternalChecksTheAddressAgain) {
  EXPECT_TRUE(call("host:open_external", {{"url", "https://example.com/"}}).ok);
  // The file address is refused and never reaches the window system's `opened` list.
  const CommandResult refused = call("host:open_external", {{"url", "file:///etc/passwd"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "不支持打开此链接：file:///etc/passwd");
  EXPECT_EQ(windows_.opened, (std::vector<std::string>{"https://example.com/"}));
}

TEST(StartupTraceTest, ReportsTheMainWindowOnce) {
  StartupTrace trace(true, [] { return 42LL; });
  // Only the main window's first boot report counts: another label gets an empty string, the first
  // studio report carries the clock value 42, and a repeat or a disabled trace gives an empty
  // string.
  EXPECT_EQ(trace.boot_ready("tool-correct", "studio"), "");
  EXPECT_EQ(trace.boot_ready("studio", "studio"), "boot-ready-ms=42");
  EXPECT_EQ(trace.boot_ready("studio", "studio"), "");
  StartupTrace off(false, [] { return 42LL; });
  EXPECT_EQ(off.boot_ready("studio", "studio"), "");
}

}  // namespace
}  // namespace vellam
