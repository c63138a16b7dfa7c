// The theme image store on temporary folders, and the asset scope it defines.
#include "core/theme_store.hpp"

#include <gtest/gtest.h>

#include "core/asset_scope.hpp"
#include "platform/paths.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace vellam {
namespace {

using namespace vellam::testing;
using theme_bg::ThemeStore;

// Each test gets a fresh temporary base with a pictures folder for source images. The store points
// at data/theme, which is not created here.
class ThemeStoreTest : public ::testing::Test {
 protected:
  ThemeStoreTest() { fs::create_directories(base_ / "pictures"); }

  // Writes a source picture and returns its path; the content lets tests compare the bytes the
  // store copied.
  fs::path picture(const std::string& name, const std::string& content = "image") {
    writeText(base_ / "pictures" / name, content);
    return base_ / "pictures" / name;
  }
  std::vector<std::string> stored() const { return namesIn(store_.folder()); }

  TempDir tmp_;
  // base_ refers into tmp_, and store_ is built from base_. Members are initialised in declaration
  // order, so tmp_ must stay declared before both.
  const fs::path& base_ = tmp_.path();
  ThemeStore store_{base_ / "data" / "theme"};
};

TEST_F(ThemeStoreTest, StagingNormalisesTheFormatAndReplacesTheEarlierStagedFile) {
  // An uppercase JPEG extension is staged as pending.jpg with the JPEG type, so the stored name
  // follows the format, not the source name.
  const auto staged = store_.stage(picture("photo.JPEG", "jpeg bytes"));
  ASSERT_TRUE(staged.ok()) << staged.error;
  EXPECT_EQ(staged.info->fileName, "pending.jpg");
  EXPECT_EQ(staged.info->mime, "image/jpeg");
  EXPECT_EQ(staged.info->absolutePath, (store_.folder() / "pending.jpg").string());
  EXPECT_EQ(readText(store_.folder() / "pending.jpg"), "jpeg bytes");

  const auto png = store_.stage(picture("b.png"));
  ASSERT_TRUE(png.ok());
  EXPECT_EQ(png.info->mime, "image/png");
  // Staging again replaces the earlier pending file even though its extension differs, leaving
  // only pending.png.
  EXPECT_EQ(stored(), std::vector<std::string>{"pending.png"});
  EXPECT_EQ(store_.staging().info->fileName, "pending.png");

  // GIF files and names without an extension are refused with the format message.
  EXPECT_EQ(store_.stage(picture("a.gif")).error, "请选择 JPG / PNG / WebP 图片");
  EXPECT_EQ(store_.stage(picture("noext")).error, "请选择 JPG / PNG / WebP 图片");
  const auto missing = store_.stage(base_ / "pictures" / "gone.webp");
  EXPECT_TRUE(missing.error.starts_with("复制背景图失败: ")) << missing.error;
  EXPECT_EQ(stored(), std::vector<std::string>{"pending.png"});  // a failed copy keeps what was staged
}

TEST_F(ThemeStoreTest, CommitReplacesTheActiveImageOfAnotherFormat) {
  EXPECT_FALSE(store_.commit().info.has_value());  // nothing staged, nothing active

  ASSERT_TRUE(store_.stage(picture("old.jpg", "old")).ok());
  // Commit turns the staged file into background with the staged file's own extension.
  ASSERT_EQ(store_.commit().info->fileName, "background.jpg");
  ASSERT_TRUE(store_.stage(picture("new.webp", "new")).ok());
  const auto committed = store_.commit();
  ASSERT_TRUE(committed.ok()) << committed.error;
  EXPECT_EQ(committed.info->fileName, "background.webp");
  EXPECT_EQ(committed.info->mime, "image/webp");
  // Committing a WebP over an active JPEG removes background.jpg, so only one active image
  // remains.
  EXPECT_EQ(stored(), std::vector<std::string>{"background.webp"});
  EXPECT_EQ(readText(store_.folder() / "background.webp"), "new");

  // Without a staged file the commit answers with the active image.
  EXPECT_EQ(store_.commit().info->fileName, "background.webp");
  EXPECT_EQ(store_.active().info->fileName, "background.webp");
  // After a commit nothing is left staged.
  EXPECT_FALSE(store_.staging().info.has_value());
}

TEST_F(ThemeStoreTest, DiscardAndClear) {
  EXPECT_TRUE(store_.clearAll().ok());  // empty (and not yet created) store
  ASSERT_TRUE(store_.stage(picture("a.png")).ok());
  ASSERT_TRUE(store_.commit().ok());
  ASSERT_TRUE(store_.stage(picture("b.jpg")).ok());

  // Discarding removes only the staged file and keeps the active image.
  EXPECT_TRUE(store_.discardStaging().ok());
  EXPECT_EQ(stored(), std::vector<std::string>{"background.png"});
  ASSERT_TRUE(store_.stage(picture("c.webp")).ok());
  // clearAll removes both the staged and the active file.
  EXPECT_TRUE(store_.clearAll().ok());
  EXPECT_TRUE(stored().empty());
}

// Asset URLs reach the theme images only: not the webview's storage beside them, not through
// a link placed in the theme folder.
TEST_F(ThemeStoreTest, AssetScopeIsTheThemeFolderOnly) {
  AppPaths paths;
  // All data roots point into the temporary base, with appData inside it, so the webview storage
  // sits beside the theme folder.
  paths.roamingData = paths.localData = paths.userData = base_ / "data";
  paths.appData = base_ / "data" / "com.vellam.studio";
  fs::create_directories(paths.themeDir());
  fs::create_directories(paths.appData / "webview");
  std::ofstream(paths.themeDir() / "background.png") << "bg";
  std::ofstream(paths.appData / "webview" / "localstorage.sqlite3") << "private";
  // A link named like a staged image leads from the theme folder to the private storage file.
  fs::create_symlink(paths.appData / "webview" / "localstorage.sqlite3", paths.themeDir() / "pending.png");

  // The real background passes through resolveInScope unchanged. The direct storage path, the link
  // and the dot-dot path all give nullopt.
  const auto roots = paths.assetRoots();
  EXPECT_EQ(resolveInScope(paths.themeDir() / "background.png", roots), paths.themeDir() / "background.png");
  for (const fs::path& p : {paths.appData / "webview" / "localstorage.sqlite3", paths.themeDir() / "pending.png",
                            paths.themeDir() / ".." / "webview" / "localstorage.sqlite3"}) {
    EXPECT_EQ(resolveInScope(p, roots), std::nullopt) << p;
  }
}

}  // namespace
}  // namespace vellam
