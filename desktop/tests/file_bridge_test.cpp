// Export into a chosen folder and the folder import, on temporary folders.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>

#include "export_project/export_commands.hpp"
#include "export_project/export_file.hpp"
#include "fake_host.hpp"
#include "import_folder/folder_files.hpp"
#include "import_folder/import_commands.hpp"
#include "lib/base64.hpp"

namespace fs = std::filesystem;

namespace vellam {
namespace {

using namespace vellam::testing;

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Sorted, so comparisons do not depend on directory listing order.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the six X characters in place and creates the folder, so the pattern must
    // be a writable array. TearDown removes the folder with everything in it.
    char pattern[] = "/tmp/vellam-bridge-XXXXXX";
    dir_ = fs::path(mkdtemp(pattern));
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// safe_file_name turns path separators and reserved characters into underscores. It trims
// surrounding whitespace, the ideographic space included, and replaces blank or dot-only names
// with a default name.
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
  // The tab case shows that controls become underscores before trimming, so a trailing tab
  // survives as "_". U+0085 is replaced, while a no-break space U+00A0 is kept.
  for (const auto& [given, expected] : cases) EXPECT_EQ(export_project::safe_file_name(given), expected) << given;
}

TEST_F(TempFolder, ExportWritesReplacesAndNeverLeavesTheFolder) {
  // save_export decodes the base64 data and writes it into the folder under the cleaned name,
  // returning the full path.
  const auto first = export_project::save_export(dir_, "a/b:c?.vellam", base64_encode("one"));
  ASSERT_TRUE(first.ok()) << first.error;
  EXPECT_EQ(first.path, dir_ / "a_b_c_.vellam");
  EXPECT_EQ(read_text(first.path), "one");

  // Saving under the same name again overwrites the file whole, with the longer content.
  const auto second = export_project::save_export(dir_, "a/b:c?.vellam", base64_encode("two, longer"));
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(read_text(second.path), "two, longer");

  const auto dots = export_project::save_export(dir_, "..", base64_encode("x"));
  ASSERT_TRUE(dots.ok());
  // A name of ".." falls back to the default name inside the folder instead of leaving it.
  EXPECT_EQ(dots.path, dir_ / "未命名作品.vellam");
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"a_b_c_.vellam", "未命名作品.vellam"}));
}

TEST_F(TempFolder, ExportFailuresKeepTheEarlierFile) {
  write_text(dir_ / "书.vellam", "earlier");

  const auto bad = export_project::save_export(dir_, "书.vellam", "not base64!");
  EXPECT_EQ(bad.error, "Base64 数据无效：长度不是 4 的倍数");

  // A write that fails half-way (file size limit) must not touch the earlier file.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 4096;
  // A 4096-byte limit lets the 100 000-byte write begin and then fail part way through.
  setrlimit(RLIMIT_FSIZE, &small);
  const auto failed = export_project::save_export(dir_, "书.vellam", base64_encode(std::string(100000, 'x')));
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_FALSE(failed.ok());
  EXPECT_TRUE(failed.error.starts_with("保存项目文件失败：")) << failed.error;

  EXPECT_EQ(read_text(dir_ / "书.vellam"), "earlier");
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"书.vellam"});  // no temporary left behind

  // A destination folder that does not exist is reported as an error.
  const auto missing = export_project::save_export(dir_ / "gone", "x.vellam", base64_encode("x"));
  EXPECT_FALSE(missing.ok());
}

TEST_F(TempFolder, ExportCommandAsksForAFolder) {
  FakeHost host;
  CommandRegistry registry;
  register_export_project_commands(registry, host.services);
  // The command is looked up by name in the registry that the export commands were registered
  // into.
  const auto& run = *registry.find("export_save_vellam_to_folder");
  const nlohmann::json args{{"fileName", "长夜.vellam"}, {"dataBase64", base64_encode("data")}};

  // No folder is queued in the fake dialog, so the pick is cancelled: the command succeeds with a
  // null value after asking with its title.
  const CommandResult cancelled = run({"export_save_vellam_to_folder", args, "studio"});
  EXPECT_TRUE(cancelled.ok);
  EXPECT_TRUE(cancelled.value.is_null());
  EXPECT_EQ(host.dialogs.titles, std::vector<std::string>{"选择项目文件导出文件夹"});

  host.dialogs.folders.push_back(dir_);
  const CommandResult saved = run({"export_save_vellam_to_folder", args, "studio"});
  ASSERT_TRUE(saved.ok) << saved.error;
  // With a folder queued, the command returns the saved file's path as a string.
  EXPECT_EQ(saved.value, (dir_ / "长夜.vellam").string());
  EXPECT_EQ(read_text(dir_ / "长夜.vellam"), "data");
}

// dir/
//   Chapter1.TXT  notes.doc  big.txt (2 MB)  scan.pdf  bad\xff.txt
//   sub/Chapter2.md  sub/up -> dir (a cycle)  sub/same -> sub (another)
//   link-to-sub -> sub (walked once only)
TEST_F(TempFolder, ImportTakesManuscriptFilesOnceEachWithoutFollowingCycles) {
  write_text(dir_ / "Chapter1.TXT", "第一章");
  write_text(dir_ / "notes.doc", "old");
  write_text(dir_ / "big.txt", std::string(2 * 1024 * 1024, 'x'));
  write_text(dir_ / "scan.pdf", "%PDF");
  write_text(dir_ / "bad\xff.txt", "name is not text");
  fs::create_directory(dir_ / "sub");
  write_text(dir_ / "sub" / "Chapter2.md", "# 第二章");
  fs::create_directory_symlink(dir_, dir_ / "sub" / "up");
  fs::create_directory_symlink(dir_ / "sub", dir_ / "sub" / "same");
  fs::create_directory_symlink(dir_ / "sub", dir_ / "link-to-sub");

  // Only Chapter1.TXT and Chapter2.md may come back, each once. The other extensions, the 2 MB
  // file and the name that is not valid UTF-8 are left out, and the files stay single although
  // links and cycles reach them again.
  const auto result = import_folder::collect_folder_files(dir_);
  ASSERT_TRUE(result.ok()) << result.error;
  std::map<std::string, std::string> got;
  for (const auto& f : result.files) {
    // emplace returns false when a name is already present, which would show a file collected
    // twice.
    EXPECT_TRUE(got.emplace(f.name, f.data_base64).second) << "twice: " << f.name;
  }
  EXPECT_EQ(got, (std::map<std::string, std::string>{{"Chapter1.TXT", base64_encode("第一章")},
                                                     {"Chapter2.md", base64_encode("# 第二章")}}));
}

TEST_F(TempFolder, ImportNamesLimitsAndEmptyFolders) {
  // Extension matching ignores case, needs a dot, and looks only at the last extension. A name
  // that is only ".md" counts as importable.
  const std::pair<const char*, bool> names[] = {
      {"a.txt", true}, {"A.TXT", true}, {"b.Md", true}, {"c.DOCX", true}, {"d.doc", false},
      {"e.pdf", false}, {"txt", false}, {"f.txt.bak", false}, {".md", true},
  };
  for (const auto& [name, ok] : names) EXPECT_EQ(import_folder::is_importable_name(name), ok) << name;

  write_text(dir_ / "a.doc", "x");
  write_text(dir_ / "b.pdf", "x");
  // A file one byte over kMaxFileBytes is skipped. With no other importable file, the folder gives
  // the no-files error.
  write_text(dir_ / "limit.txt", std::string(import_folder::kMaxFileBytes + 1, 'x'));
  EXPECT_EQ(import_folder::collect_folder_files(dir_).error, "所选文件夹内没有可用的 .txt、.md 或 .docx 文件");

  write_text(dir_ / "exact.txt", std::string(import_folder::kMaxFileBytes, 'x'));
  // A file of exactly kMaxFileBytes is accepted, so the limit is inclusive.
  EXPECT_EQ(import_folder::collect_folder_files(dir_).files.size(), 1u);

  // A folder that does not exist is an error, not an empty result.
  EXPECT_FALSE(import_folder::collect_folder_files(dir_ / "missing").ok());
}

TEST_F(TempFolder, ImportCommandReturnsPickedFilesOrNull) {
  FakeHost host;
  CommandRegistry registry;
  register_import_folder_commands(registry, host.services);
  const auto& run = *registry.find("import_pick_folder_files");

  // With no folder queued, the pick is cancelled and the value is null.
  EXPECT_TRUE(run({"import_pick_folder_files", {}, "studio"}).value.is_null());
  EXPECT_EQ(host.dialogs.titles, std::vector<std::string>{"选择导入文件夹"});

  write_text(dir_ / "一.txt", "甲");
  host.dialogs.folders.push_back(dir_);
  const CommandResult r = run({"import_pick_folder_files", {}, "studio"});
  ASSERT_TRUE(r.ok) << r.error;
  // Each picked file comes back as an object with its name and data_base64.
  EXPECT_EQ(r.value, (nlohmann::json::array({{{"name", "一.txt"}, {"data_base64", base64_encode("甲")}}})));
}

}  // namespace
}  // namespace vellam
