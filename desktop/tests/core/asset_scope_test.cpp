#include "core/asset_scope.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace vellam {
namespace {

// root/            the scope
//   theme/bg.png
//   link-in  -> root/theme/bg.png
//   link-out -> outside/secret.txt
//   dir-out  -> outside/
// outside/secret.txt
class AssetScopeTest : public ::testing::Test {
 protected:
  // Builds the tree from the class comment. The symlinks pointing out of `root` are the cases that
  // have to be refused.
  void SetUp() override {
    fs::create_directories(root_ / "theme");
    fs::create_directories(base_ / "outside");
    std::ofstream(root_ / "theme" / "bg.png") << "png";
    std::ofstream(base_ / "outside" / "secret.txt") << "secret";
    fs::create_symlink(root_ / "theme" / "bg.png", root_ / "link-in");
    fs::create_symlink(base_ / "outside" / "secret.txt", root_ / "link-out");
    fs::create_directory_symlink(base_ / "outside", root_ / "dir-out");
  }

  // tmp_ must be declared before base_ and root_. Members are initialised in declaration order,
  // and base_ binds to tmp_'s path, so moving it later would read an unconstructed object.
  testing::TempDir tmp_;
  const fs::path& base_ = tmp_.path();
  const fs::path root_ = base_ / "root";
};

TEST_F(AssetScopeTest, ScopeAdmitsFilesUnderARootOnly) {
  const std::vector<fs::path> roots{root_};
  EXPECT_EQ(resolveInScope(root_ / "theme" / "bg.png", roots), root_ / "theme" / "bg.png");
  // The `..` step is collapsed, and the clean path is returned.
  EXPECT_EQ(resolveInScope(root_ / "theme" / ".." / "theme" / "bg.png", roots), root_ / "theme" / "bg.png");
  // A symlink staying inside the root is accepted, and the result is its target, not the link.
  EXPECT_EQ(resolveInScope(root_ / "link-in", roots), root_ / "theme" / "bg.png");

  // Refused paths: escaping by `..`, a file link or a directory link pointing outside, a missing
  // file, the directory itself, a relative path, and a nonexistent sibling.
  for (const fs::path& p : {root_ / ".." / "outside" / "secret.txt", root_ / "link-out",
                            root_ / "dir-out" / "secret.txt", root_ / "theme" / "missing.png", root_ / "theme",
                            fs::path("theme/bg.png"), base_ / "rootx"}) {
    EXPECT_EQ(resolveInScope(p, roots), std::nullopt) << p;
  }
  // A sibling whose name merely starts with the root's name is outside.
  fs::create_directories(base_ / "root-2");
  std::ofstream(base_ / "root-2" / "x.png") << "x";
  EXPECT_EQ(resolveInScope(base_ / "root-2" / "x.png", roots), std::nullopt);
}

TEST_F(AssetScopeTest, PageRootNeverLeavesItsFolder) {
  EXPECT_EQ(resolveUnderRoot(root_, "theme/bg.png"), root_ / "theme" / "bg.png");
  // Refused: climbing out, directly or after a step down; symlinks pointing outside; an absolute
  // path; a backslash separator; an empty path; and a directory.
  for (const char* rel : {"../outside/secret.txt", "theme/../../outside/secret.txt", "link-out",
                          "dir-out/secret.txt", "/etc/passwd", "theme\\bg.png", "", "theme"}) {
    EXPECT_EQ(resolveUnderRoot(root_, rel), std::nullopt) << rel;
  }
}

// The path after the host is percent-decoded as UTF-8, so the multi-byte escape becomes a single
// character and `%20` a space.
TEST(AssetUrl, CarriesAnAbsolutePercentEncodedPath) {
  EXPECT_EQ(assetUrlPath("vellam-asset://localhost/%2Fhome%2F%E6%A0%96%2Fbg%20a.png", "vellam-asset"),
            fs::path("/home/栖/bg a.png"));
  // The decoded path must be absolute, the host must be localhost, and the scheme must match the
  // one asked for.
  EXPECT_EQ(assetUrlPath("vellam-asset://localhost/relative.png", "vellam-asset"), std::nullopt);
  EXPECT_EQ(assetUrlPath("vellam-asset://other/%2Fa.png", "vellam-asset"), std::nullopt);
  EXPECT_EQ(assetUrlPath("vellam://localhost/%2Fa.png", "vellam-asset"), std::nullopt);
}

}  // namespace
}  // namespace vellam
