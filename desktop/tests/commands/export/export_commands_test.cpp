// The export command: the native folder picker, then the file written there.
#include "commands/export/export_commands.hpp"

#include <gtest/gtest.h>

#include "core/base64.hpp"
#include "support/command_group_test.hpp"
#include "support/temp_dir.hpp"

namespace vellam {
namespace {

using namespace vellam::testing;

// Only the export commands are registered on a fake host; dir_ refers to tmp_'s path and is valid
// because tmp_ is declared, and so built, first.
class ExportCommandsTest : public CommandGroupTest<registerExportCommands> {
 protected:
  TempDir tmp_;
  const std::filesystem::path& dir_ = tmp_.path();
};

TEST_F(ExportCommandsTest, AsksForAFolder) {
  const nlohmann::json args{{"fileName", "长夜.vellam"}, {"dataBase64", base64Encode("data")}};

  // No folder is queued, so the picker reports a cancel and the command succeeds with null.
  const CommandResult cancelled = call("export_save_vellam_to_folder", args);
  EXPECT_TRUE(cancelled.ok);
  EXPECT_TRUE(cancelled.value.is_null());
  EXPECT_EQ(host_.dialogs.titles, std::vector<std::string>{"选择项目文件导出文件夹"});

  // Queueing a folder makes the next picker call answer with it.
  host_.dialogs.folders.push_back(dir_);
  const CommandResult saved = call("export_save_vellam_to_folder", args);
  ASSERT_TRUE(saved.ok) << saved.error;
  // The result is the full path of the written file.
  EXPECT_EQ(saved.value, (dir_ / "长夜.vellam").string());
  EXPECT_EQ(readText(dir_ / "长夜.vellam"), "data");
}

TEST_F(ExportCommandsTest, SavesChapterTextIntoThePickedFolderAndRefusesOtherNames) {
  const nlohmann::json args{{"fileName", "长夜/续:_正文.zip"}, {"dataBase64", base64Encode("zip")}};
  EXPECT_TRUE(call("export_save_chapters_to_folder", args).value.is_null());  // cancelled

  host_.dialogs.folders.push_back(dir_);
  const CommandResult saved = call("export_save_chapters_to_folder", args);
  ASSERT_TRUE(saved.ok) << saved.error;
  // The slash and colon in the requested name each become an underscore, so 长夜/续:_正文 becomes
  // 长夜_续__正文 and the file stays inside the picked folder.
  EXPECT_EQ(saved.value, (dir_ / "长夜_续__正文.zip").string());
  EXPECT_EQ(readText(dir_ / "长夜_续__正文.zip"), "zip");
  EXPECT_EQ(host_.dialogs.titles, (std::vector<std::string>{"选择正文导出文件夹", "选择正文导出文件夹"}));

  // a refused name asks for no folder and writes nothing
  host_.dialogs.folders.push_back(dir_);
  const CommandResult refused =
      call("export_save_chapters_to_folder", {{"fileName", "长夜.vellam"}, {"dataBase64", base64Encode("x")}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "导出文件名无效：只能保存 .txt 或 .zip 文件");
  // The name is checked before the picker: no third title is recorded and the queued folder is
  // left unused.
  EXPECT_EQ(host_.dialogs.titles.size(), 2u);
  EXPECT_EQ(namesIn(dir_), std::vector<std::string>{"长夜_续__正文.zip"});
}

TEST_F(ExportCommandsTest, SavesABookAsDocxEpubPdfOrTextOnly) {
  host_.dialogs.folders.push_back(dir_);
  const CommandResult saved = call("export_save_book_to_folder", {{"fileName", "长夜.epub"}, {"dataBase64", base64Encode("book")}});
  ASSERT_TRUE(saved.ok) << saved.error;
  EXPECT_EQ(saved.value, (dir_ / "长夜.epub").string());
  EXPECT_EQ(readText(dir_ / "长夜.epub"), "book");
  EXPECT_EQ(host_.dialogs.titles, std::vector<std::string>{"选择整书导出文件夹"});

  // A .zip name, accepted for chapters, is refused for a whole book, again before any picker
  // opens.
  const CommandResult refused = call("export_save_book_to_folder", {{"fileName", "长夜.zip"}, {"dataBase64", base64Encode("x")}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "导出文件名无效：只能保存 .docx、.epub、.pdf 或 .txt 文件");
  EXPECT_EQ(host_.dialogs.titles.size(), 1u);
}

}  // namespace
}  // namespace vellam
