// The theme image commands over a temporary application data folder.
#include "commands/theme_bg/theme_bg_commands.hpp"

#include <gtest/gtest.h>

#include "support/fake_host.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace vellam {
namespace {

using namespace vellam::testing;

// The registry is built directly here, without the shared fixture, so the fake host's app-data
// path can point into a temporary folder first.
TEST(ThemeBgCommands, CommandsUseThePickerAndTheAppDataFolder) {
  TempDir tmp;
  const fs::path& base = tmp.path();
  // Each picture is a small placeholder file in a `pictures` folder, which is outside the app-data
  // folder.
  const auto picture = [&](const std::string& name) {
    fs::create_directories(base / "pictures");
    writeText(base / "pictures" / name, "image");
    return base / "pictures" / name;
  };
  FakeHost host;
  host.paths.appData = base / "data";
  CommandRegistry registry;
  registerThemeBgCommands(registry, host.services);
  // Handlers are called straight from the registry, with empty arguments and the caller "studio",
  // bypassing any router checks.
  const auto run = [&](const char* name) { return (*registry.find(name))({name, {}, "studio"}); };

  // With no file queued in the fake dialog, picking is a cancel. The dialog must still have been
  // opened with exactly one filter.
  EXPECT_TRUE(run("theme_bg_pick_staging").value.is_null());  // cancelled
  ASSERT_EQ(host.dialogs.lastFilters.size(), 1u);
  EXPECT_EQ(host.dialogs.lastFilters[0].name, "图片");

  // An upper-case `.JPEG` source becomes a staging copy named `pending.jpg` with an image/jpeg
  // type, stored under `data/theme` in the app folder.
  host.dialogs.files.push_back(picture("photo.JPEG"));
  const CommandResult picked = run("theme_bg_pick_staging");
  ASSERT_TRUE(picked.ok) << picked.error;
  EXPECT_EQ(picked.value, (nlohmann::json{{"absolute_path", (base / "data" / "theme" / "pending.jpg").string()},
                                          {"file_name", "pending.jpg"},
                                          {"mime", "image/jpeg"}}));
  EXPECT_EQ(run("theme_bg_get_staging").value["file_name"], "pending.jpg");
  // Committing turns the staged file into the active `background.jpg`. Afterwards nothing is
  // staged any more.
  EXPECT_EQ(run("theme_bg_commit_staging").value["file_name"], "background.jpg");
  EXPECT_EQ(run("theme_bg_get_active").value["file_name"], "background.jpg");
  EXPECT_TRUE(run("theme_bg_get_staging").value.is_null());

  // A GIF is refused with an error rather than staged.
  host.dialogs.files.push_back(picture("a.gif"));
  EXPECT_EQ(run("theme_bg_pick_staging").error, "请选择 JPG / PNG / WebP 图片");
  // Discarding when nothing is staged still succeeds. clear_all then removes the active image too.
  EXPECT_TRUE(run("theme_bg_discard_staging").ok);
  EXPECT_TRUE(run("theme_bg_clear_all").ok);
  EXPECT_TRUE(run("theme_bg_get_active").value.is_null());
}

}  // namespace
}  // namespace vellam
