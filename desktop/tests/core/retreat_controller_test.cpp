// Retreat mode on the host against the recording window system.
#include "core/retreat_controller.hpp"

#include <gtest/gtest.h>

#include "core/url.hpp"
#include "support/retreat_fixture.hpp"

namespace vellam {
namespace {

using namespace vellam::testing;
using retreat::RetreatController;

TEST(RetreatQuote, EncodedIntoTheShieldPageAddress) {
  EXPECT_EQ(retreat::shieldPage("专注"), "retreat-shield.html?quote=%E4%B8%93%E6%B3%A8");
  EXPECT_EQ(retreat::shieldPage("a b&c=d/~._-"), "retreat-shield.html?quote=a%20b%26c%3Dd%2F~._-");
  EXPECT_EQ(retreat::shieldQuote(std::nullopt), "专注当下，一笔一世界。");
  EXPECT_EQ(retreat::shieldQuote(" \u3000 "), "专注当下，一笔一世界。");
  EXPECT_EQ(retreat::shieldQuote("  心无旁骛 "), "心无旁骛");
  EXPECT_EQ(percentDecode(percentEncode("心无旁骛 100%")), "心无旁骛 100%");
}

TEST_F(RetreatTest, BeginShieldsEveryOtherMonitorAndEndRestores) {
  ASSERT_EQ(controller_.begin("studio", "专注"), std::nullopt);
  EXPECT_TRUE(studio().fullscreen);
  EXPECT_TRUE(studio().onTop);
  EXPECT_EQ(shields(), (std::vector<std::string>{"retreat-shield-1", "retreat-shield-2"}));

  const WindowSpec& spec = host_.windows.windows.at("retreat-shield-2").spec;
  EXPECT_EQ(spec.url, "vellam://app/retreat-shield.html?quote=%E4%B8%93%E6%B3%A8");
  EXPECT_EQ(spec.title, "栖文 · 闭关遮罩");
  EXPECT_EQ(spec.position, (LogicalPoint{3840, 0}));
  EXPECT_EQ(spec.size, (LogicalSize{1920, 1080}));  // physical size over the scale
  EXPECT_TRUE(spec.transparent && !spec.decorated && !spec.resizable && !spec.focusable && !spec.focused);

  // A shield that somehow gets focus hands it back to the writing window.
  studio().onTop = false;
  spec.onFocus();
  EXPECT_TRUE(studio().onTop);
  EXPECT_EQ(host_.windows.log.back(), "action 1");  // Focus

  const auto created = host_.windows.log.size();
  EXPECT_EQ(controller_.begin("studio", std::nullopt), std::nullopt);  // second begin does nothing
  EXPECT_EQ(host_.windows.log.size(), created);

  controller_.end();
  EXPECT_TRUE(shields().empty());
  EXPECT_FALSE(studio().fullscreen);
  EXPECT_FALSE(studio().onTop);
  EXPECT_FALSE(controller_.running());
  controller_.end();  // end without a retreat does nothing
}

TEST_F(RetreatTest, EndPutsTheWindowBackAsItWas) {
  struct Case {
    bool maximized, fullscreen, onTop;
  };
  for (const Case c : {Case{true, false, false}, Case{false, false, false}, Case{false, true, true}}) {
    studio().maximized = c.maximized;
    studio().fullscreen = c.fullscreen;
    studio().onTop = c.onTop;
    ASSERT_EQ(controller_.begin("studio", std::nullopt), std::nullopt);
    EXPECT_FALSE(studio().maximized);
    EXPECT_TRUE(studio().fullscreen);
    controller_.end();
    EXPECT_EQ(studio().maximized, c.maximized);
    EXPECT_EQ(studio().fullscreen, c.fullscreen);
    EXPECT_EQ(studio().onTop, c.onTop);
  }
}

TEST_F(RetreatTest, FailingBeginLeavesNothingBehind) {
  studio().maximized = true;
  host_.windows.failLabels = {"retreat-shield-2"};
  EXPECT_EQ(controller_.begin("studio", std::nullopt), "无法创建闭关遮罩窗口：no display");
  EXPECT_TRUE(shields().empty());  // the first shield was closed again
  EXPECT_TRUE(studio().maximized);
  EXPECT_FALSE(studio().fullscreen);
  EXPECT_FALSE(studio().onTop);
  EXPECT_FALSE(controller_.running());

  host_.windows.failLabels.clear();
  bool armed = true;
  RetreatController faulty(host_.windows, host_.config, [&](std::string_view p) {
    return armed && p == retreat::kFaultAfterShields;
  });
  EXPECT_EQ(faulty.begin("studio", std::nullopt), "闭关启动失败（测试注入的故障）");
  EXPECT_TRUE(shields().empty());
  EXPECT_TRUE(studio().maximized);
  armed = false;
  EXPECT_EQ(faulty.begin("studio", std::nullopt), std::nullopt);  // nothing stale blocks a new begin
  EXPECT_EQ(shields().size(), 2u);
}

TEST_F(RetreatTest, ShieldsFollowTheWindowsOwnMonitor) {
  // Window on the second monitor: the primary one gets a shield, the window's own does not.
  host_.windows.windowMonitors["studio"] = host_.windows.monitorList[1];
  ASSERT_EQ(controller_.begin("studio", std::nullopt), std::nullopt);
  EXPECT_EQ(shields(), (std::vector<std::string>{"retreat-shield-0", "retreat-shield-2"}));
  controller_.end();

  // Unnamed monitors compare by position; unknown window monitor falls back to the primary.
  host_.windows.monitorList = {monitor("", 0), monitor("", 1920, true)};
  host_.windows.windowMonitors.clear();
  host_.windows.windows["retreat-shield-0"];  // a label that is taken is skipped
  ASSERT_EQ(controller_.begin("studio", std::nullopt), std::nullopt);
  EXPECT_EQ(host_.windows.windows.at("retreat-shield-0").spec.url, "");
  EXPECT_EQ(shields(), std::vector<std::string>{"retreat-shield-0"});
}

TEST_F(RetreatTest, ARetreatDuringTheLaunchRaiseTakesItOverAndEndsNotAbove) {
  LaunchRaise raise;
  raise.start();
  host_.windows.setAlwaysOnTop("studio", true);  // the launch raise
  RetreatController controller(host_.windows, host_.config, {}, &raise);
  ASSERT_EQ(controller.begin("studio", std::nullopt), std::nullopt);
  EXPECT_FALSE(raise.take()) << "the retreat ends the launch raise, so its release does nothing";
  controller.end();
  EXPECT_FALSE(studio().onTop);
}

}  // namespace
}  // namespace vellam
