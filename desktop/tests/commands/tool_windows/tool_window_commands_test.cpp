// Detached module and tool windows against a recording window system.
#include "commands/tool_windows/tool_window_commands.hpp"

#include <gtest/gtest.h>

#include "core/detached_windows.hpp"
#include "support/command_group_test.hpp"

namespace vellam {
namespace {

using nlohmann::json;
using namespace vellam::testing;

using ToolWindowCommandsTest = CommandGroupTest<registerToolWindowCommands>;

// The size is given in logical units and stored multiplied by the scale. For example,
// monitor(1920, 0, 1280, 1024, false, 2.0) records 2560×2048 at scale 2, which is 1280 logical
// pixels wide starting at x 1920. The name is left empty.
MonitorInfo monitor(int x, int y, int width, int height, bool primary, double scale = 1.0) {
  return {"", {x, y, static_cast<int>(width * scale), static_cast<int>(height * scale), scale}, primary};
}

TEST_F(ToolWindowCommandsTest, ModulePopoutOpensOnceWithItsLockAndRoleScript) {
  const json args{{"tab", "outline"}, {"url", "index.html?popout=outline&project=p1"}, {"title", "栖文 · 大纲与细纲"}};
  ASSERT_TRUE(call("open_module_popout", args).ok);
  FakeWindow* w = host_.windows.find("mod-popout-outline");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->spec.url, "vellam://app/index.html?popout=outline&project=p1");
  EXPECT_EQ(w->spec.size, (LogicalSize{1280, 720}));
  EXPECT_EQ(w->spec.minSize, (LogicalSize{960, 540}));
  EXPECT_FALSE(w->spec.decorated);
  EXPECT_NE(w->spec.startScript.find("module-popout-active"), std::string::npos);

  // The lock is installed: a drag of the right edge is answered with a 16:9 size.
  ASSERT_TRUE(w->onResized);
  // A drag to 1600×720 is answered with a resize to 1600×900, since 1600 × 9 / 16 = 900.
  w->onResized(1600, 720, false);
  EXPECT_EQ(host_.windows.log.back(), "size 1600x900");

  // Opening again raises the same window, and re-addresses it only for another project.
  host_.windows.log.clear();
  ASSERT_TRUE(call("open_module_popout", args).ok);
  // A second open with the same arguments only records the raise sequence on the existing window;
  // no new window is created.
  EXPECT_EQ(host_.windows.log, (std::vector<std::string>{"action 0", "action 2", "action 1"}));
  // The same tab with another project reuses the window and only changes its URL.
  ASSERT_TRUE(call("open_module_popout", {{"tab", "outline"}, {"url", "index.html?popout=outline&project=p2"},
                                          {"title", "x"}}).ok);
  EXPECT_EQ(w->spec.url, "vellam://app/index.html?popout=outline&project=p2");
  EXPECT_EQ(host_.windows.windows.size(), 2u);  // studio and the one popout
}

TEST_F(ToolWindowCommandsTest, BadTabsAndForeignAddressesAreErrorsNotBlankWindows) {
  const struct {
    const char* tab;
    const char* url;
    const char* error;
  } cases[] = {
      {"naming", "index.html?popout=naming", "未知的功能区：naming"},
      {"outline", "https://example.com/index.html?popout=outline", "窗口地址不在应用内：https://example.com/index.html?popout=outline"},
      {"outline", "javascript:alert(1)", "窗口地址不在应用内：javascript:alert(1)"},
      {"outline", "../secret.html", "窗口地址不在应用内：../secret.html"},
      {"outline", "/etc/passwd", "窗口地址不在应用内：/etc/passwd"},
      {"outline", "vellam://app.evil/index.html", "窗口地址不在应用内：vellam://app.evil/index.html"},
  };
  // Refused addresses include a different origin, `javascript:`, a relative path climbing out with
  // `..`, a bare absolute path, and a host that merely starts with "app".
  for (const auto& c : cases) {
    const CommandResult r = call("open_module_popout", {{"tab", c.tab}, {"url", c.url}, {"title", "t"}});
    EXPECT_FALSE(r.ok) << c.url;
    EXPECT_EQ(r.error, c.error);
  }
  EXPECT_EQ(host_.windows.windows.size(), 1u);
  // An absolute address on the application's origin is loaded as it is.
  ASSERT_TRUE(call("open_correct_tool", {{"url", "vellam://app/index.html?popout=correct"}, {"title", "t"}}).ok);
  EXPECT_EQ(host_.windows.find("tool-correct")->spec.url, "vellam://app/index.html?popout=correct");
}

// A requested 100×100 is raised to the tool's minimum of 260×360. The given position is kept
// because it lies on the only monitor.
TEST_F(ToolWindowCommandsTest, ToolWindowsClampTheirSizeAndOpenOnce) {
  host_.windows.monitorList = {monitor(0, 0, 1920, 1080, true)};
  ASSERT_TRUE(call("open_char_draft_tool", {{"url", "index.html?popout=char-draft"}, {"title", "栖文 · 待编辑角色"},
                                            {"x", 100}, {"y", 80}, {"width", 100}, {"height", 100}}).ok);
  FakeWindow* w = host_.windows.find("tool-char-draft");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->spec.size, (LogicalSize{260, 360}));
  EXPECT_EQ(w->spec.minSize, (LogicalSize{260, 360}));
  EXPECT_EQ(w->spec.position, (LogicalPoint{100, 80}));
  EXPECT_NE(w->spec.startScript.find("vellamCharDraftPopout='1'"), std::string::npos);
  EXPECT_EQ(call("char_draft_tool_is_open", json::object()).value, true);
  EXPECT_EQ(call("correct_tool_is_open", json::object()).value, false);

  // Again: the window is raised where it is, not recreated.
  host_.windows.log.clear();
  // The second open carries a new position, but the existing window is only raised and keeps
  // 100,80.
  ASSERT_TRUE(call("open_char_draft_tool", {{"url", "index.html?popout=char-draft"}, {"title", "t"}, {"x", 900}, {"y", 900}}).ok);
  EXPECT_EQ(host_.windows.log, (std::vector<std::string>{"action 0", "action 2", "action 1"}));
  EXPECT_EQ(w->spec.position, (LogicalPoint{100, 80}));

  // Without x and y, the correct tool opens at its default 320×720 with no position.
  ASSERT_TRUE(call("open_correct_tool", {{"url", "index.html?popout=correct"}, {"title", "t"}}).ok);
  EXPECT_EQ(host_.windows.find("tool-correct")->spec.size, (LogicalSize{320, 720}));
  EXPECT_EQ(host_.windows.find("tool-correct")->spec.position, std::nullopt);  // centred

  // Close hides, then closes; closing a tool that is not open succeeds.
  host_.windows.log.clear();
  // Closing records two window actions. A second close, with no window left, still succeeds.
  ASSERT_TRUE(call("close_correct_tool", json::object()).ok);
  EXPECT_EQ(host_.windows.log, (std::vector<std::string>{"action 9", "action 8"}));
  EXPECT_TRUE(call("close_correct_tool", json::object()).ok);
  EXPECT_EQ(call("correct_tool_is_open", json::object()).value, false);
}

TEST_F(ToolWindowCommandsTest, CreationFailureIsTheErrorText) {
  // The fake window system fails creation for this label, and its failure message becomes the
  // command's error unchanged.
  host_.windows.failLabels.insert("tool-correct");
  const CommandResult r = call("open_correct_tool", {{"url", "index.html?popout=correct"}, {"title", "t"}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "no display");
}

TEST_F(ToolWindowCommandsTest, BoundsAreLogicalAndCheckedAgainstTheMonitors) {
  host_.windows.monitorList = {monitor(0, 0, 1920, 1080, true), monitor(1920, 0, 1280, 1024, false, 2.0)};
  ASSERT_TRUE(call("save_correct_tool_window_bounds", {{"x", 0}, {"y", 0}, {"width", 300}, {"height", 400}}).ok);
  // Saving bounds while the tool window is closed succeeds and touches nothing.
  EXPECT_TRUE(host_.windows.log.empty());  // no window: nothing to do
  ASSERT_TRUE(call("open_correct_tool", {{"url", "index.html?popout=correct"}, {"title", "t"}}).ok);
  host_.windows.log.clear();
  // The width 100.4 is raised to the minimum 260, and the height 500.6 rounds to 501. The size is
  // applied before the move. x 2400 lies within the second monitor's logical span of 1920 to 3200,
  // so the position is kept.
  ASSERT_TRUE(call("save_correct_tool_window_bounds", {{"x", 2400}, {"y", 100}, {"width", 100.4}, {"height", 500.6}}).ok);
  EXPECT_EQ(host_.windows.log, (std::vector<std::string>{"size 260x501", "move 2400,100"}));
}

// Positions are in logical units. The second monitor spans x 1920 to 3200 because 2560 physical
// pixels at scale 2 give 1280.
TEST(DetachedWindows, RememberedPositionsStayOnAnyMonitorAndOthersComeBack) {
  const std::vector<MonitorInfo> two{monitor(0, 0, 1920, 1080, true), monitor(1920, 0, 1280, 1024, false, 2.0)};
  const LogicalSize size{320, 720};
  const struct {
    const char* what;
    double x;
    double y;
    std::optional<LogicalPoint> at;
  } cases[] = {
      {"on the primary monitor", 100, 60, LogicalPoint{100, 60}},
      {"on the second monitor (scale 2, logical 1280 wide)", 2900, 200, LogicalPoint{2900, 200}},
      {"past the second monitor's right edge", 3180, 200, LogicalPoint{1576, 48}},
      {"far left", -1000, 60, LogicalPoint{1576, 48}},
      {"above every monitor", 100, -200, LogicalPoint{1576, 48}},
  };
  // 2900 is kept even though a 320-wide window would end at 3220, past 3200, while 3180 is moved.
  // Some overhang past the edge is tolerated. Every refused position gets the same fallback point.
  for (const auto& c : cases) EXPECT_EQ(placeOnMonitors(c.x, c.y, size, two), c.at) << c.what;
  // With no x there is nothing to place, so the result is empty and the window is centred, as in
  // the correct tool's open.
  EXPECT_EQ(placeOnMonitors(std::nullopt, 10, size, two), std::nullopt);
  // With no monitors nothing is checked, but a huge x is still clamped to INT_MAX / 2 so it fits
  // in an int.
  EXPECT_EQ(placeOnMonitors(1e300, 10, size, {}), (LogicalPoint{std::numeric_limits<int>::max() / 2, 10}));
}

}  // namespace
}  // namespace vellam
