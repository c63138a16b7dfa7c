// Retreat mode on the host against the recording window system.
#include <gtest/gtest.h>

#include "fake_host.hpp"
#include "lib/json_args.hpp"
#include "lib/url.hpp"
#include "retreat/retreat_commands.hpp"
#include "retreat/retreat_controller.hpp"

namespace vellam {
namespace {

using namespace vellam::testing;
using retreat::RetreatController;

// Builds a 4K monitor at scale 2 whose left edge is at x and top at 0; in logical units each is
// 1920 by 1080, which the shield size check relies on.
MonitorInfo monitor(std::string name, int x, bool primary = false) {
  return {std::move(name), MonitorGeometry{x, 0, 3840, 2160, 2.0}, primary};
}

class RetreatTest : public ::testing::Test {
 protected:
  RetreatTest() {
    // Indexing the map default-constructs the window, so it exists with every flag false before
    // any test step.
    host_.windows.windows["studio"];
    host_.windows.monitor_list = {monitor("DP-1", 0, true), monitor("HDMI-1", 1920), monitor("HDMI-2", 3840)};
    host_.windows.window_monitors["studio"] = host_.windows.monitor_list[0];
  }
  FakeWindow& studio() { return host_.windows.windows.at("studio"); }
  // Walks the map in key order, so the labels come out sorted, e.g. retreat-shield-1 before
  // retreat-shield-2.
  std::vector<std::string> shields() {
    std::vector<std::string> labels;
    for (const auto& [label, w] : host_.windows.windows) {
      if (label.starts_with("retreat-shield-")) labels.push_back(label);
    }
    return labels;
  }

  FakeHost host_;
  RetreatController controller_{host_.windows, host_.config};
};

// The quote is UTF-8 percent-encoded into the query, with only letters, digits and ~ . _ - left as
// they are. A missing or whitespace-only quote, including U+3000, becomes the default quote; any
// other quote is trimmed.
TEST(RetreatQuote, EncodedIntoTheShieldPageAddress) {
  EXPECT_EQ(retreat::shield_page("专注"), "retreat-shield.html?quote=%E4%B8%93%E6%B3%A8");
  EXPECT_EQ(retreat::shield_page("a b&c=d/~._-"), "retreat-shield.html?quote=a%20b%26c%3Dd%2F~._-");
  EXPECT_EQ(retreat::shield_quote(std::nullopt), "专注当下，一笔一世界。");
  EXPECT_EQ(retreat::shield_quote(" \u3000 "), "专注当下，一笔一世界。");
  EXPECT_EQ(retreat::shield_quote("  心无旁骛 "), "心无旁骛");
  EXPECT_EQ(percent_decode(percent_encode("心无旁骛 100%")), "心无旁骛 100%");
}

TEST_F(RetreatTest, BeginShieldsEveryOtherMonitorAndEndRestores) {
  // begin returns nullopt on success and an error message otherwise. With the window on monitor 0,
  // shields go to monitors 1 and 2, and each label ends with its monitor's index.
  ASSERT_EQ(controller_.begin("studio", "专注"), std::nullopt);
  EXPECT_TRUE(studio().fullscreen);
  EXPECT_TRUE(studio().on_top);
  EXPECT_EQ(shields(), (std::vector<std::string>{"retreat-shield-1", "retreat-shield-2"}));

  const WindowSpec& spec = host_.windows.windows.at("retreat-shield-2").spec;
  EXPECT_EQ(spec.url, "vellam://app/retreat-shield.html?quote=%E4%B8%93%E6%B3%A8");
  EXPECT_EQ(spec.title, "栖文 · 闭关遮罩");
  // Shield 2 covers HDMI-2 at x 3840; its size is 3840/2 by 2160/2 = 1920 by 1080.
  EXPECT_EQ(spec.position, (LogicalPoint{3840, 0}));
  EXPECT_EQ(spec.size, (LogicalSize{1920, 1080}));  // physical size over the scale
  EXPECT_TRUE(spec.transparent && !spec.decorated && !spec.resizable && !spec.focusable && !spec.focused);

  // A shield that somehow gets focus hands it back to the writing window.
  studio().on_top = false;
  // Invoking the stored focus callback stands in for the window system reporting focus on the
  // shield.
  spec.on_focus();
  EXPECT_TRUE(studio().on_top);
  EXPECT_EQ(host_.windows.log.back(), "action 1");  // Focus

  // Log length before a second begin: while a retreat runs, begin must create or act on nothing,
  // so the log keeps this length.
  const auto created = host_.windows.log.size();
  EXPECT_EQ(controller_.begin("studio", std::nullopt), std::nullopt);  // second begin does nothing
  EXPECT_EQ(host_.windows.log.size(), created);

  controller_.end();
  EXPECT_TRUE(shields().empty());
  EXPECT_FALSE(studio().fullscreen);
  EXPECT_FALSE(studio().on_top);
  EXPECT_FALSE(controller_.running());
  controller_.end();  // end without a retreat does nothing
}

TEST_F(RetreatTest, EndPutsTheWindowBackAsItWas) {
  struct Case {
    bool maximized, fullscreen, on_top;
  };
  // Each case sets a prior state; end must give back exactly the recorded maximized, fullscreen
  // and on-top values.
  for (const Case c : {Case{true, false, false}, Case{false, false, false}, Case{false, true, true}}) {
    studio().maximized = c.maximized;
    studio().fullscreen = c.fullscreen;
    studio().on_top = c.on_top;
    ASSERT_EQ(controller_.begin("studio", std::nullopt), std::nullopt);
    EXPECT_FALSE(studio().maximized);
    EXPECT_TRUE(studio().fullscreen);
    controller_.end();
    EXPECT_EQ(studio().maximized, c.maximized);
    EXPECT_EQ(studio().fullscreen, c.fullscreen);
    EXPECT_EQ(studio().on_top, c.on_top);
  }
}

TEST_F(RetreatTest, FailingBeginLeavesNothingBehind) {
  studio().maximized = true;
  // Shield 1 is created, then shield 2 fails with the fake's "no display" error, which begin
  // returns inside its own message.
  host_.windows.fail_labels = {"retreat-shield-2"};
  EXPECT_EQ(controller_.begin("studio", std::nullopt), "无法创建闭关遮罩窗口：no display");
  EXPECT_TRUE(shields().empty());  // the first shield was closed again
  EXPECT_TRUE(studio().maximized);
  EXPECT_FALSE(studio().fullscreen);
  EXPECT_FALSE(studio().on_top);
  EXPECT_FALSE(controller_.running());

  host_.windows.fail_labels.clear();
  bool armed = true;
  // The hook receives a fault point name and answers true only for kFaultAfterShields while armed.
  RetreatController faulty(host_.windows, host_.config, [&](std::string_view p) {
    return armed && p == retreat::kFaultAfterShields;
  });
  EXPECT_EQ(faulty.begin("studio", std::nullopt), "闭关启动失败（测试注入的故障）");
  EXPECT_TRUE(shields().empty());
  EXPECT_TRUE(studio().maximized);
  armed = false;
  // The failed begin left the controller stopped, so this begin creates both shields again.
  EXPECT_EQ(faulty.begin("studio", std::nullopt), std::nullopt);  // nothing stale blocks a new begin
  EXPECT_EQ(shields().size(), 2u);
}

TEST_F(RetreatTest, ShieldsFollowTheWindowsOwnMonitor) {
  // Window on the second monitor: the primary one gets a shield, the window's own does not.
  host_.windows.window_monitors["studio"] = host_.windows.monitor_list[1];
  ASSERT_EQ(controller_.begin("studio", std::nullopt), std::nullopt);
  EXPECT_EQ(shields(), (std::vector<std::string>{"retreat-shield-0", "retreat-shield-2"}));
  controller_.end();

  // Unnamed monitors compare by position; unknown window monitor falls back to the primary.
  host_.windows.monitor_list = {monitor("", 0), monitor("", 1920, true)};
  host_.windows.window_monitors.clear();
  // Pre-creating retreat-shield-0 leaves its url empty; the checks below show begin neither
  // replaced it nor used another label.
  host_.windows.windows["retreat-shield-0"];  // a label that is taken is skipped
  ASSERT_EQ(controller_.begin("studio", std::nullopt), std::nullopt);
  EXPECT_EQ(host_.windows.windows.at("retreat-shield-0").spec.url, "");
  EXPECT_EQ(shields(), std::vector<std::string>{"retreat-shield-0"});
}

TEST_F(RetreatTest, CommandsAndALostPageEndTheRetreat) {
  CommandRegistry registry;
  register_retreat_commands(registry, host_.services);
  const auto& begin = *registry.find("retreat_begin");
  const auto& end = *registry.find("retreat_end");

  // A null shieldQuote counts as no quote, so the page carries the encoded default quote.
  ASSERT_TRUE(begin({"retreat_begin", {{"shieldQuote", nullptr}}, "studio"}).ok);
  EXPECT_EQ(host_.windows.windows.at("retreat-shield-1").spec.url,
            "vellam://app/retreat-shield.html?quote=" + percent_encode("专注当下，一笔一世界。"));
  host_.windows.page_went_away("retreat-shield-1");  // another window's page: no effect
  EXPECT_EQ(shields().size(), 2u);
  host_.windows.page_went_away("studio");  // reload or crash of the writing window
  EXPECT_TRUE(shields().empty());
  EXPECT_FALSE(studio().fullscreen);

  ASSERT_TRUE(begin({"retreat_begin", {{"shieldQuote", "  "}}, "studio"}).ok);
  // Sent from a shield's label, the end command still restores studio, the window recorded at
  // begin.
  EXPECT_TRUE(end({"retreat_end", {}, "retreat-shield-1"}).ok);  // restores the recorded window
  EXPECT_FALSE(studio().fullscreen);
  EXPECT_TRUE(shields().empty());
  // A number for shieldQuote is the wrong type, and the command throws ArgumentError instead of
  // returning a failed result.
  EXPECT_THROW(begin({"retreat_begin", {{"shieldQuote", 5}}, "studio"}), ArgumentError);
}

TEST_F(RetreatTest, ARetreatDuringTheLaunchRaiseTakesItOverAndEndsNotAbove) {
  LaunchRaise raise;
  raise.start();
  host_.windows.set_always_on_top("studio", true);  // the launch raise
  // The controller gets the running launch raise, so begin can end it.
  RetreatController controller(host_.windows, host_.config, {}, &raise);
  ASSERT_EQ(controller.begin("studio", std::nullopt), std::nullopt);
  EXPECT_FALSE(raise.take()) << "the retreat ends the launch raise, so its release does nothing";
  controller.end();
  EXPECT_FALSE(studio().on_top);
}

}  // namespace
}  // namespace vellam
