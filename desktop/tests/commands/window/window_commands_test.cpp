// The built-in window operations against a recording window system.
#include "commands/window/window_commands.hpp"

#include <gtest/gtest.h>

#include "support/command_group_test.hpp"

namespace vellam {
namespace {

using nlohmann::json;
using namespace vellam::testing;

using WindowCommandsTest = CommandGroupTest<registerWindowCommands>;

// The fake studio window starts unmaximised and reports an inner size of 800×600 and an outer
// position of 10,20.
TEST_F(WindowCommandsTest, ActOnTheNamedWindow) {
  EXPECT_EQ(call("window_is_maximized", {{"label", "studio"}}).value, false);
  EXPECT_TRUE(call("window_toggle_maximize", {{"label", "studio"}}).ok);
  EXPECT_EQ(call("window_is_maximized", {{"label", "studio"}}).value, true);
  EXPECT_TRUE(call("window_set_always_on_top", {{"label", "studio"}, {"value", true}}).ok);
  EXPECT_EQ(call("window_is_always_on_top", json::object()).value, true);  // label defaults to the caller
  EXPECT_EQ(call("window_inner_size", {{"label", "studio"}}).value, (json{{"width", 800}, {"height", 600}}));
  EXPECT_EQ(call("window_outer_position", {{"label", "studio"}}).value, (json{{"x", 10}, {"y", 20}}));
}

// "tool-correct" is never opened here, so every command aimed at it succeeds with a null value
// instead of reporting an error.
TEST_F(WindowCommandsTest, MissingWindowIsSuccessWithoutEffect) {
  for (const char* name :
       {"window_minimize", "window_close", "window_is_maximized", "window_inner_size", "window_is_always_on_top"}) {
    const CommandResult r = call(name, {{"label", "tool-correct"}});
    EXPECT_TRUE(r.ok) << name;
    EXPECT_TRUE(r.value.is_null()) << name;
  }
  // A missing argument is still an error even when the window exists.
  const CommandResult noValue = call("window_set_always_on_top", {{"label", "studio"}});
  EXPECT_FALSE(noValue.ok);
  EXPECT_EQ(noValue.error, "缺少参数 value");
}

}  // namespace
}  // namespace vellam
