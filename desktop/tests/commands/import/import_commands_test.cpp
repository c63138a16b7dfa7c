// The folder import command: the native folder picker, then the folder's manuscript files.
#include "commands/import/import_commands.hpp"

#include <gtest/gtest.h>

#include "core/base64.hpp"
#include "support/command_group_test.hpp"
#include "support/temp_dir.hpp"

namespace vellam {
namespace {

using namespace vellam::testing;

class ImportCommandsTest : public CommandGroupTest<registerImportCommands> {
 protected:
  TempDir tmp_;
  const std::filesystem::path& dir_ = tmp_.path();
};

TEST_F(ImportCommandsTest, ReturnsPickedFilesOrNull) {
  // With no folder queued the picker is cancelled and the result is null, though the dialog was
  // still shown once.
  EXPECT_TRUE(call("import_pick_folder_files", {}).value.is_null());
  EXPECT_EQ(host_.dialogs.titles, std::vector<std::string>{"选择导入文件夹"});

  writeText(dir_ / "一.txt", "甲");
  host_.dialogs.folders.push_back(dir_);
  const CommandResult r = call("import_pick_folder_files", {});
  ASSERT_TRUE(r.ok) << r.error;
  // Each file comes back as its name and base64 content; the folder's path is not part of the
  // result.
  EXPECT_EQ(r.value, (nlohmann::json::array({{{"name", "一.txt"}, {"data_base64", base64Encode("甲")}}})));
}

}  // namespace
}  // namespace vellam
