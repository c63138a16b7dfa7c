// Files inside a granted folder: name segments are checked, folders are created on the way,
// writes replace files whole, and links never lead outside the folder.
#include "core/granted_folder.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/folder_grants.hpp"
#include "core/name_segments.hpp"
#include "support/temp_dir.hpp"

namespace vellam {
namespace {

using namespace vellam::testing;
namespace gf = granted_folder;

// Each listed input must be refused: empty, absolute, an empty segment from a double slash, dot
// and dot-dot segments, a backslash, a 256-byte segment, an embedded NUL, and a lone 0xff byte
// that is not valid UTF-8.
TEST(NameSegments, RefusesEveryUnsafeSegment) {
  const std::string longName(256, 'a');
  // The length argument keeps the NUL byte; built from the literal alone, the string would stop at
  // it and hold just "a".
  const std::string nul("a\0b", 3);
  for (const std::string& bad : std::vector<std::string>{"", "/abs", "a//b", ".", "a/..", "../x", "a\\b", longName, nul, std::string("\xff")}) {
    EXPECT_FALSE(splitRelativePath(bad).ok()) << bad;
  }
  const SegmentSplit ok = splitRelativePath("书/正文部分/第1章 甲.txt");
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.segments, (std::vector<std::string>{"书", "正文部分", "第1章 甲.txt"}));
  // A segment of exactly 255 bytes is accepted, so the length limit falls between 255 and 256
  // bytes.
  EXPECT_TRUE(splitRelativePath(std::string(255, 'b')).ok());
}

TEST(GrantedFolder, WritesReadsStatsAndRemovesInsideTheFolder) {
  TempDir tmp;
  const auto st = gf::writeFile(tmp.path(), "书/正文部分/第1章.txt", "第一段\n");
  ASSERT_TRUE(st.error.empty()) << st.error;
  EXPECT_TRUE(st.exists);
  // The size counts bytes, not characters: three CJK characters at three UTF-8 bytes each, plus
  // the newline, give 10.
  EXPECT_EQ(st.size, 10u);
  EXPECT_EQ(readText(tmp.path() / "书/正文部分/第1章.txt"), "第一段\n");
  EXPECT_EQ(*gf::readFile(tmp.path(), "书/正文部分/第1章.txt").bytes, "第一段\n");

  // Writing the same path again replaces the content whole; the shorter new text leaves no tail of
  // the old one.
  ASSERT_TRUE(gf::writeFile(tmp.path(), "书/正文部分/第1章.txt", "新").error.empty());
  EXPECT_EQ(readText(tmp.path() / "书/正文部分/第1章.txt"), "新");
  // no temporary file is left beside it
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path() / "书/正文部分"), {}), 1);

  // A missing file, even under a missing folder, reads as no bytes with an empty error, so absence
  // is not treated as a failure.
  const auto missing = gf::readFile(tmp.path(), "书/没有/第2章.txt");
  EXPECT_FALSE(missing.bytes);
  EXPECT_TRUE(missing.error.empty());
  EXPECT_FALSE(gf::statFile(tmp.path(), "书/正文部分/第2章.txt").exists);

  EXPECT_EQ(gf::removeFile(tmp.path(), "书/正文部分/第1章.txt"), "");
  EXPECT_EQ(gf::removeFile(tmp.path(), "书/正文部分/第1章.txt"), "");  // already gone: no failure
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "书/正文部分/第1章.txt"));
}

// A directory link and a file link inside the folder both point into a second temporary folder.
// Every read, write and remove through them must fail, and so must a dot-dot path.
TEST(GrantedFolder, NeverFollowsLinksOutOfTheFolder) {
  TempDir tmp;
  TempDir outside;
  writeText(outside.path() / "secret.txt", "keep");
  std::filesystem::create_directory_symlink(outside.path(), tmp.path() / "escape");
  std::filesystem::create_symlink(outside.path() / "secret.txt", tmp.path() / "link.txt");

  EXPECT_FALSE(gf::readFile(tmp.path(), "escape/secret.txt").bytes);
  EXPECT_FALSE(gf::writeFile(tmp.path(), "escape/new.txt", "x").error.empty());
  EXPECT_FALSE(gf::readFile(tmp.path(), "link.txt").bytes);
  EXPECT_FALSE(gf::writeFile(tmp.path(), "link.txt", "x").error.empty());
  EXPECT_EQ(gf::removeFile(tmp.path(), "escape/secret.txt").empty(), false);
  EXPECT_FALSE(gf::writeFile(tmp.path(), "../x.txt", "x").error.empty());
  // The outside file keeps its content and no new file appears there, so each refusal came before
  // anything was written.
  EXPECT_EQ(readText(outside.path() / "secret.txt"), "keep");
  EXPECT_FALSE(std::filesystem::exists(outside.path() / "new.txt"));
}

// The grants store is a JSON file under an app folder that does not exist yet. The first
// FolderGrants is destroyed at the end of its own scope, before a second one loads the same store.
TEST(FolderGrants, IdsPersistAndAFolderKeepsItsId) {
  TempDir tmp;
  const auto store = tmp.path() / "app" / "mirror-folders.json";
  std::string id;
  {
    FolderGrants grants(store);
    id = grants.grant(tmp.path() / "书稿");
    // Granting the same path twice returns the same id, while a different path gets a new one.
    EXPECT_EQ(grants.grant(tmp.path() / "书稿"), id);
    EXPECT_NE(grants.grant(tmp.path() / "别处"), id);
  }
  FolderGrants again(store);
  ASSERT_TRUE(again.folder(id));
  EXPECT_EQ(*again.folder(id), tmp.path() / "书稿");
  EXPECT_FALSE(again.folder("fld_unknown"));
  // usable is false for a granted folder that was never created on disk.
  EXPECT_FALSE(gf::usable(tmp.path() / "书稿"));  // never created: lapsed
}

}  // namespace
}  // namespace vellam
