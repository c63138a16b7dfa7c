// Collecting the manuscript files of a folder, on temporary folders.
#include "core/folder_files.hpp"

#include <algorithm>
#include <tuple>

#include <gtest/gtest.h>

#include <map>

#include "core/base64.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace vellam {
namespace {

using namespace vellam::testing;

// dir/
//   Chapter1.TXT  notes.doc  big.txt (2 MB)  scan.pdf  bad\xff.txt
//   sub/Chapter2.md  sub/up -> dir (a cycle)  sub/same -> sub (another)
//   link-to-sub -> sub (walked once only)
TEST_F(TempFolder, ImportTakesManuscriptFilesOnceEachWithoutFollowingCycles) {
  // 2 MB is still under the per-file limit, so big.txt must come back in full.
  writeText(dir_ / "Chapter1.TXT", "第一章");
  writeText(dir_ / "notes.doc", "old");
  writeText(dir_ / "big.txt", std::string(2 * 1024 * 1024, 'x'));
  writeText(dir_ / "scan.pdf", "%PDF");
  // A name that is not valid text is left out, not reported.
  writeText(dir_ / "bad\xff.txt", "name is not text");
  fs::create_directory(dir_ / "sub");
  writeText(dir_ / "sub" / "Chapter2.md", "# 第二章");
  // `up` and `same` form cycles back to the folder and to sub itself, so a walk that followed them
  // would never end.
  fs::create_directory_symlink(dir_, dir_ / "sub" / "up");
  fs::create_directory_symlink(dir_ / "sub", dir_ / "sub" / "same");
  fs::create_directory_symlink(dir_ / "sub", dir_ / "link-to-sub");

  // Files are gathered recursively and returned with their data as base64.
  const auto result = import_folder::collectFolderFiles(dir_);
  ASSERT_TRUE(result.ok()) << result.error;
  std::map<std::string, std::string> got;
  for (const auto& f : result.files) {
    // emplace fails on a repeated name, which catches sub's files being returned again through
    // link-to-sub or a cycle.
    EXPECT_TRUE(got.emplace(f.name, f.dataBase64).second) << "twice: " << f.name;
  }
  // Only the .txt and .md files remain. Extensions are matched in any case, while .doc, .pdf and
  // the bad name are left out.
  EXPECT_EQ(got, (std::map<std::string, std::string>{{"Chapter1.TXT", base64Encode("第一章")},
                                                     {"Chapter2.md", base64Encode("# 第二章")},
                                                     {"big.txt", base64Encode(std::string(2 * 1024 * 1024, 'x'))}}));
}

TEST_F(TempFolder, ImportNamesLimitsAndEmptyFolders) {
  // The extension is matched case-insensitively. `txt` without a dot and `.txt.bak` are refused,
  // while `.md`, with an empty stem, is accepted.
  const std::pair<const char*, bool> names[] = {
      {"a.txt", true}, {"A.TXT", true}, {"b.Md", true}, {"c.DOCX", true}, {"d.doc", false},
      {"e.pdf", false}, {"txt", false}, {"f.txt.bak", false}, {".md", true},
  };
  for (const auto& [name, ok] : names) EXPECT_EQ(import_folder::isImportableName(name), ok) << name;

  writeText(dir_ / "a.doc", "x");
  writeText(dir_ / "b.pdf", "x");
  // A folder with no importable files is an error, not an empty list.
  EXPECT_EQ(import_folder::collectFolderFiles(dir_).error, "所选文件夹内没有可用的 .txt、.md 或 .docx 文件");

  // Over a limit a file is named with its size and not read; the page lists it.
  writeText(dir_ / "1-limit.txt", std::string(import_folder::kMaxFileBytes + 1, 'x'));
  writeText(dir_ / "2-exact.txt", std::string(import_folder::kMaxFileBytes, 'x'));
  writeText(dir_ / "3-fits.txt", std::string(import_folder::kMaxTotalBytes - import_folder::kMaxFileBytes, 'y'));
  writeText(dir_ / "4-over-total.txt", "z");
  auto files = import_folder::collectFolderFiles(dir_).files;
  // Sorting by name makes the check independent of the order the files come back in.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  ASSERT_EQ(files.size(), 4u);
  const std::tuple<const char*, bool, std::uintmax_t> want[] = {
      {"1-limit.txt", true, import_folder::kMaxFileBytes + 1},
      {"2-exact.txt", false, import_folder::kMaxFileBytes},
      {"3-fits.txt", false, import_folder::kMaxTotalBytes - import_folder::kMaxFileBytes},
      {"4-over-total.txt", true, 1},
  };
  for (size_t i = 0; i < files.size(); ++i) {
    const auto& [name, skipped, size] = want[i];
    EXPECT_EQ(files[i].name, name);
    EXPECT_EQ(files[i].skipped, skipped) << name;
    EXPECT_EQ(files[i].size, size) << name;
    // A skipped file still reports its size but carries no data, and a read file always carries
    // data.
    EXPECT_EQ(files[i].dataBase64.empty(), skipped) << name;
  }

  // A missing folder is an error.
  EXPECT_FALSE(import_folder::collectFolderFiles(dir_ / "missing").ok());
}

}  // namespace
}  // namespace vellam
