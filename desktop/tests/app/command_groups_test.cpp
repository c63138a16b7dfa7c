// The composition root offers exactly the host's command table.
#include "app/command_groups.hpp"
#include "app/acceleration.hpp"
#include "app/accessibility.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/fake_host.hpp"

namespace vellam {
namespace {

using namespace vellam::testing;

// Builds the whole composition root on a fake host and checks both the exact set of command names
// and that the secret flag marks a single command.
TEST(CommandGroups, RegisterEveryCommandOnceAndOnlySecretGetIsSecret) {
  FakeHost host;
  CommandRegistry registry;
  app::registerCommandGroups(registry, host.services);

  // Kept in alphabetical order to match names(); a command added to or removed from any group must
  // be reflected here or the test fails.
  const std::vector<std::string> expected{
      "backup_list_project",
      "backup_read_project",
      "backup_save_project",
      "char_draft_tool_is_open",
      "close_char_draft_tool",
      "close_correct_tool",
      "correct_tool_is_open",
      "export_save_book_to_folder",
      "export_save_chapters_to_folder",
      "export_save_vellam_to_folder",
      "host_boot_ready",
      "host_open_external",
      "import_pick_folder_files",
      "mirror_folder_status",
      "mirror_pick_folder",
      "mirror_read_files",
      "mirror_remove_files",
      "mirror_stat_files",
      "mirror_write_files",
      "open_char_draft_tool",
      "open_correct_tool",
      "open_module_popout",
      "retreat_begin",
      "retreat_end",
      "save_char_draft_tool_window_bounds",
      "save_correct_tool_window_bounds",
      "secret_delete",
      "secret_get",
      "secret_set",
      "theme_bg_clear_all",
      "theme_bg_commit_staging",
      "theme_bg_discard_staging",
      "theme_bg_get_active",
      "theme_bg_get_staging",
      "theme_bg_pick_staging",
      "window_close",
      "window_inner_position",
      "window_inner_size",
      "window_is_always_on_top",
      "window_is_maximized",
      "window_maximize",
      "window_minimize",
      "window_outer_position",
      "window_outer_size",
      "window_set_always_on_top",
      "window_start_dragging",
      "window_toggle_maximize",
      "window_unmaximize",
  };
  EXPECT_EQ(registry.names(), expected);  // the registry lists names in order

  // Of the three secret commands only secret_get returns a secret value, so it alone is flagged;
  // secret_set and secret_delete answer null.
  std::vector<std::string> secret;
  for (const std::string& name : registry.names()) {
    if (registry.resultIsSecret(name)) secret.push_back(name);
  }
  EXPECT_EQ(secret, std::vector<std::string>{"secret_get"});
}

// Compositing stays on only with a GPU render node; a forced choice in the environment wins.
TEST(AccelerationPolicy, CompositingFollowsTheRenderNodeUnlessForced) {
  // A per-process directory under the temp path, so concurrent test runs do not share device
  // files.
  const auto dir = std::filesystem::temp_directory_path() / ("vellam-dri-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "card0").put('x');
  ::unsetenv("WEBKIT_DISABLE_COMPOSITING_MODE");
  // With only a card node present, no render node is found, so the policy turns compositing off
  // and sets the variable to 1.
  EXPECT_FALSE(app::hasGpuRenderNode(dir)) << "a display card alone is no render node";
  EXPECT_TRUE(app::chooseAccelerationPolicy(dir));
  EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE"), "1");

  ::unsetenv("WEBKIT_DISABLE_COMPOSITING_MODE");
  // Adding a file named as a render node flips the result: compositing stays on and the variable
  // stays unset.
  std::ofstream(dir / "renderD128").put('x');
  EXPECT_TRUE(app::hasGpuRenderNode(dir));
  EXPECT_FALSE(app::chooseAccelerationPolicy(dir));
  EXPECT_EQ(std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE"), nullptr);

  ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
  // A value already in the environment wins over the device check: 1 keeps compositing off despite
  // a render node, and 0 keeps it on for a directory that does not exist.
  EXPECT_TRUE(app::chooseAccelerationPolicy(dir)) << "forced off";
  ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "0", 1);
  EXPECT_FALSE(app::chooseAccelerationPolicy(std::filesystem::path("/nonexistent"))) << "forced on";
  ::unsetenv("WEBKIT_DISABLE_COMPOSITING_MODE");
  std::filesystem::remove_all(dir);
}

// Only a session where no accessibility bus can be running loses the bridge and the session bus.
TEST(AccessibilityPolicy, LeavesOutOnlyWhatIsAbsent) {
  using S = app::AccessibilitySignals;
  // Each case turns on one signal alone, showing that any single signal keeps both the bridge and
  // the session bus.
  const struct {
    const char* what;
    S signals;
    bool leftOut;
  } cases[] = {
      {"nothing running", S{}, true},
      {"session bus in the environment", S{.sessionBusAddress = true}, false},
      {"session bus socket of the user", S{.runtimeBusSocket = true}, false},
      {"accessibility bus address given", S{.busAddressGiven = true}, false},
      {"display announces the accessibility bus", S{.displayProperty = true}, false},
      {"bridge already chosen", S{.bridgeChosen = true}, false},
  };
  // The environment is reset before each case so a previous case's NO_AT_BRIDGE or replaced bus
  // address cannot leak into the next.
  for (const auto& c : cases) {
    ::unsetenv("NO_AT_BRIDGE");
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/kept", 1);
    EXPECT_EQ(app::chooseAccessibilityPolicy(c.signals), c.leftOut) << c.what;
    EXPECT_EQ(std::getenv("NO_AT_BRIDGE") != nullptr, c.leftOut) << c.what;
    // When left out, the session bus address is overwritten with kNoSessionBus; otherwise the
    // preset address must survive untouched.
    EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), c.leftOut ? app::kNoSessionBus : "unix:path=/kept") << c.what;
  }
  ::unsetenv("NO_AT_BRIDGE");
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  // With the variable unset, the signals read from the environment report no session bus; once it
  // is set, accessibility counts as reachable.
  EXPECT_FALSE(app::accessibilitySignalsFromEnvironment().sessionBusAddress);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus", 1);
  EXPECT_TRUE(app::accessibilityReachable(app::accessibilitySignalsFromEnvironment()));
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
}  // namespace vellam
