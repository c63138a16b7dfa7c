// Writing an exported project file into a chosen folder, on temporary folders.
#include "core/export_file.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "core/base64.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace vellam {
namespace {

using namespace vellam::testing;

// Characters reserved in file names become `_`, so path separators can no longer form a path and
// `..` survives only as literal text. Names left blank, or made only of dots, fall back to the
// default name. A full-width space is trimmed like a plain one. C0, DEL and C1 controls are
// replaced, while a no-break space and inner spaces are kept.
TEST(ExportFileName, ReservedCharactersPathTricksAndBlankNames) {
  const std::pair<std::string, std::string> cases[] = {
      {"a/b:c?.vellam", "a_b_c_.vellam"},
      {R"(x\y|z*"<>.vellam)", "x_y_z____.vellam"},
      {"../../etc/passwd", ".._.._etc_passwd"},
      {"   ", "未命名作品.vellam"},
      {"", "未命名作品.vellam"},
      {".", "未命名作品.vellam"},
      {" .. ", "未命名作品.vellam"},
      {"\u3000长夜.vellam ", "长夜.vellam"},
      {"长夜.vellam\t", "长夜.vellam_"},  // controls are replaced before trimming
      {"a\x01" "b\x7f" "c\u0085d\u00a0e.vellam", "a_b_c_d\u00a0e.vellam"},
      {"第一部 . 上.vellam", "第一部 . 上.vellam"},
  };
  for (const auto& [given, expected] : cases) EXPECT_EQ(export_project::safeFileName(given), expected) << given;
}

// For chapter text the extension must be .txt or .zip in any case, checked after the name is made
// safe.
TEST(ExportFileName, ChapterTextNeedsATextOrZipName) {
  const auto& kind = export_project::chapterTextKind();
  const std::pair<std::string, std::string> accepted[] = {
      {"长夜_正文.txt", "长夜_正文.txt"},
      {"长夜_正文.ZIP", "长夜_正文.ZIP"},
      {"../../长夜_正文.txt", ".._.._长夜_正文.txt"},
      {" a/b.zip ", "a_b.zip"},
  };
  for (const auto& [given, expected] : accepted) {
    const auto name = export_project::exportFileName(given, kind);
    EXPECT_EQ(name.name, expected) << given << " " << name.error;
  }
  // Refused names: blank ones, another extension, a double extension ending elsewhere, a bare
  // extension with no stem even after trimming, and `|x`, which becomes `_x` and spoils the
  // extension.
  for (const std::string refused : {"", " .. ", "正文.vellam", "正文.txt.sh", ".txt", "  .zip", "正文.txt|x"}) {
    const auto name = export_project::exportFileName(refused, kind);
    EXPECT_FALSE(name.ok()) << refused;
    EXPECT_TRUE(name.error.starts_with("导出文件名无效")) << name.error;
  }
}

// The `../` prefix is flattened into the file name, so the export lands inside dir_. A refused
// name must not leave any file behind.
TEST_F(TempFolder, ChapterExportStaysInItsFolderAndRefusedNamesWriteNothing) {
  const auto saved =
      export_project::saveExport(dir_, "../长夜_正文.txt", base64Encode("甲乙"), export_project::chapterTextKind());
  ASSERT_TRUE(saved.ok()) << saved.error;
  EXPECT_EQ(saved.path, dir_ / ".._长夜_正文.txt");
  EXPECT_EQ(readText(saved.path), "甲乙");

  const auto refused =
      export_project::saveExport(dir_, "run.sh", base64Encode("x"), export_project::chapterTextKind());
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(namesIn(dir_), std::vector<std::string>{".._长夜_正文.txt"});
}

TEST_F(TempFolder, ExportWritesReplacesAndNeverLeavesTheFolder) {
  // Without a kind argument, `.vellam` names are used. A second save under the same name replaces
  // the content, including a longer one.
  const auto first = export_project::saveExport(dir_, "a/b:c?.vellam", base64Encode("one"));
  ASSERT_TRUE(first.ok()) << first.error;
  EXPECT_EQ(first.path, dir_ / "a_b_c_.vellam");
  EXPECT_EQ(readText(first.path), "one");

  const auto second = export_project::saveExport(dir_, "a/b:c?.vellam", base64Encode("two, longer"));
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(readText(second.path), "two, longer");

  // ".." falls back to the default name rather than pointing at the parent folder.
  const auto dots = export_project::saveExport(dir_, "..", base64Encode("x"));
  ASSERT_TRUE(dots.ok());
  EXPECT_EQ(dots.path, dir_ / "未命名作品.vellam");
  EXPECT_EQ(namesIn(dir_), (std::vector<std::string>{"a_b_c_.vellam", "未命名作品.vellam"}));
}

TEST_F(TempFolder, ExportFailuresKeepTheEarlierFile) {
  writeText(dir_ / "书.vellam", "earlier");

  // Undecodable data is refused before anything is written, with the decoder's reason in the
  // message.
  const auto bad = export_project::saveExport(dir_, "书.vellam", "not base64!");
  EXPECT_EQ(bad.error, "Base64 数据无效：长度不是 4 的倍数");

  // A write that fails half-way (file size limit) must not touch the earlier file.
  std::signal(SIGXFSZ, SIG_IGN);
  // The old limit is saved and put back right after the call, so later tests can write freely.
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  // 100000 bytes exceeds the 4096-byte limit, so the write fails part-way.
  const auto failed = export_project::saveExport(dir_, "书.vellam", base64Encode(std::string(100000, 'x')));
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_FALSE(failed.ok());
  EXPECT_TRUE(failed.error.starts_with("保存项目文件失败：")) << failed.error;

  // The earlier content survives a failed write, so the export must not write into the target file
  // in place.
  EXPECT_EQ(readText(dir_ / "书.vellam"), "earlier");
  EXPECT_EQ(namesIn(dir_), std::vector<std::string>{"书.vellam"});  // no temporary left behind

  // A destination folder that does not exist is an error, not something created.
  const auto missing = export_project::saveExport(dir_ / "gone", "x.vellam", base64Encode("x"));
  EXPECT_FALSE(missing.ok());
}

}  // namespace
}  // namespace vellam
