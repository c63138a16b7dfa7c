// The theme image store and its commands on temporary folders, and the asset scope it defines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "fake_host.hpp"
#include "lib/asset_scope.hpp"
#include "theme_bg/theme_commands.hpp"
#include "theme_bg/theme_store.hpp"

namespace fs = std::filesystem;

namespace vellam {
namespace {

using namespace vellam::testing;
using theme_bg::ThemeStore;

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ThemeStoreTest : public ::testing::Test {
 protected:
  // Each test gets a fresh folder with a pictures source folder. The store sits under data/theme,
  // which is not created here, so the tests rely on the store creating it.
  void SetUp() override {
    char pattern[] = "/tmp/vellam-theme-XXXXXX";
    base_ = fs::path(mkdtemp(pattern));
    fs::create_directories(base_ / "pictures");
    store_ = ThemeStore(base_ / "data" / "theme");
  }
  void TearDown() override { fs::remove_all(base_); }

  // Writes a source image whose content is arbitrary text, and returns its path.
  fs::path picture(const std::string& name, const std::string& content = "image") {
    std::ofstream(base_ / "pictures" / name, std::ios::binary) << content;
    return base_ / "pictures" / name;
  }
  // Sorted names of everything in the store folder, so checks see leftovers such as an old pending
  // or background file.
  std::vector<std::string> stored() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(store_.folder())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path base_;
  // Placeholder path; SetUp replaces the store before any test body runs.
  ThemeStore store_{""};
};

TEST_F(ThemeStoreTest, StagingNormalisesTheFormatAndReplacesTheEarlierStagedFile) {
  // The upper-case .JPEG extension is staged as pending.jpg with mime image/jpeg.
  const auto staged = store_.stage(picture("photo.JPEG", "jpeg bytes"));
  ASSERT_TRUE(staged.ok()) << staged.error;
  EXPECT_EQ(staged.info->file_name, "pending.jpg");
  EXPECT_EQ(staged.info->mime, "image/jpeg");
  EXPECT_EQ(staged.info->absolute_path, (store_.folder() / "pending.jpg").string());
  EXPECT_EQ(read_text(store_.folder() / "pending.jpg"), "jpeg bytes");

  // Staging again in another format removes pending.jpg and leaves only pending.png.
  const auto png = store_.stage(picture("b.png"));
  ASSERT_TRUE(png.ok());
  EXPECT_EQ(png.info->mime, "image/png");
  EXPECT_EQ(stored(), std::vector<std::string>{"pending.png"});
  EXPECT_EQ(store_.staging().info->file_name, "pending.png");

  EXPECT_EQ(store_.stage(picture("a.gif")).error, "请选择 JPG / PNG / WebP 图片");
  EXPECT_EQ(store_.stage(picture("noext")).error, "请选择 JPG / PNG / WebP 图片");
  // A supported extension on a file that does not exist fails at the copy step, with the copy
  // error after a fixed prefix.
  const auto missing = store_.stage(base_ / "pictures" / "gone.webp");
  EXPECT_TRUE(missing.error.starts_with("复制背景图失败: ")) << missing.error;
  EXPECT_EQ(stored(), std::vector<std::string>{"pending.png"});  // a failed copy keeps what was staged
}

TEST_F(ThemeStoreTest, CommitReplacesTheActiveImageOfAnotherFormat) {
  // commit with nothing staged answers with the active image, here none.
  EXPECT_FALSE(store_.commit().info.has_value());  // nothing staged, nothing active

  ASSERT_TRUE(store_.stage(picture("old.jpg", "old")).ok());
  ASSERT_EQ(store_.commit().info->file_name, "background.jpg");
  ASSERT_TRUE(store_.stage(picture("new.webp", "new")).ok());
  // Committing a webp over an active jpg leaves only background.webp, which holds the new bytes.
  const auto committed = store_.commit();
  ASSERT_TRUE(committed.ok()) << committed.error;
  EXPECT_EQ(committed.info->file_name, "background.webp");
  EXPECT_EQ(committed.info->mime, "image/webp");
  EXPECT_EQ(stored(), std::vector<std::string>{"background.webp"});
  EXPECT_EQ(read_text(store_.folder() / "background.webp"), "new");

  // Without a staged file the commit answers with the active image.
  EXPECT_EQ(store_.commit().info->file_name, "background.webp");
  EXPECT_EQ(store_.active().info->file_name, "background.webp");
  EXPECT_FALSE(store_.staging().info.has_value());
}

TEST_F(ThemeStoreTest, DiscardAndClear) {
  EXPECT_TRUE(store_.clear_all().ok());  // empty (and not yet created) store
  ASSERT_TRUE(store_.stage(picture("a.png")).ok());
  ASSERT_TRUE(store_.commit().ok());
  ASSERT_TRUE(store_.stage(picture("b.jpg")).ok());

  // Discard drops only the staged b.jpg; the committed background.png stays.
  EXPECT_TRUE(store_.discard_staging().ok());
  EXPECT_EQ(stored(), std::vector<std::string>{"background.png"});
  ASSERT_TRUE(store_.stage(picture("c.webp")).ok());
  EXPECT_TRUE(store_.clear_all().ok());
  EXPECT_TRUE(stored().empty());
}

TEST_F(ThemeStoreTest, CommandsUseThePickerAndTheAppDataFolder) {
  FakeHost host;
  host.paths.app_data = base_ / "data";
  CommandRegistry registry;
  register_theme_bg_commands(registry, host.services);
  // Commands are invoked straight from the registry as if called by studio, bypassing the router,
  // with empty arguments.
  const auto run = [&](const char* name) { return (*registry.find(name))({name, {}, "studio"}); };

  // No queued file means the picker was cancelled; the command then succeeds with a null value,
  // after offering exactly one filter.
  EXPECT_TRUE(run("theme_bg_pick_staging").value.is_null());  // cancelled
  ASSERT_EQ(host.dialogs.last_filters.size(), 1u);
  EXPECT_EQ(host.dialogs.last_filters[0].name, "图片");

  host.dialogs.files.push_back(picture("photo.JPEG"));
  const CommandResult picked = run("theme_bg_pick_staging");
  ASSERT_TRUE(picked.ok) << picked.error;
  // The value mirrors the staged file's info; the store folder is app_data/theme, here
  // base_/data/theme.
  EXPECT_EQ(picked.value, (nlohmann::json{{"absolute_path", (base_ / "data" / "theme" / "pending.jpg").string()},
                                          {"file_name", "pending.jpg"},
                                          {"mime", "image/jpeg"}}));
  EXPECT_EQ(run("theme_bg_get_staging").value["file_name"], "pending.jpg");
  EXPECT_EQ(run("theme_bg_commit_staging").value["file_name"], "background.jpg");
  EXPECT_EQ(run("theme_bg_get_active").value["file_name"], "background.jpg");
  EXPECT_TRUE(run("theme_bg_get_staging").value.is_null());

  host.dialogs.files.push_back(picture("a.gif"));
  EXPECT_EQ(run("theme_bg_pick_staging").error, "请选择 JPG / PNG / WebP 图片");
  EXPECT_TRUE(run("theme_bg_discard_staging").ok);
  EXPECT_TRUE(run("theme_bg_clear_all").ok);
  // After clear_all no active image remains, so get_active answers null.
  EXPECT_TRUE(run("theme_bg_get_active").value.is_null());
}

// Asset URLs reach the theme images only: not the webview's storage beside them, not through
// a link placed in the theme folder.
TEST_F(ThemeStoreTest, AssetScopeIsTheThemeFolderOnly) {
  AppPaths paths;
  paths.roaming_data = paths.local_data = paths.user_data = base_ / "data";
  paths.app_data = base_ / "data" / "com.vellam.studio";
  fs::create_directories(paths.theme_dir());
  fs::create_directories(paths.app_data / "webview");
  std::ofstream(paths.theme_dir() / "background.png") << "bg";
  std::ofstream(paths.app_data / "webview" / "localstorage.sqlite3") << "private";
  // The link inside the theme folder points at webview storage, so scope checks have to follow it
  // and reject its target.
  fs::create_symlink(paths.app_data / "webview" / "localstorage.sqlite3", paths.theme_dir() / "pending.png");

  // The background image is inside the theme folder and resolves to itself. The three loop paths
  // all resolve to nullopt: the webview file directly, through the link, and via .. out of the
  // theme folder.
  const auto roots = paths.asset_roots();
  EXPECT_EQ(resolve_in_scope(paths.theme_dir() / "background.png", roots), paths.theme_dir() / "background.png");
  for (const fs::path& p : {paths.app_data / "webview" / "localstorage.sqlite3", paths.theme_dir() / "pending.png",
                            paths.theme_dir() / ".." / "webview" / "localstorage.sqlite3"}) {
    EXPECT_EQ(resolve_in_scope(p, roots), std::nullopt) << p;
  }
}

}  // namespace
}  // namespace vellam
