// The mirror's folder commands: a picked folder is named by an id, files travel in batches, and
// a refused path fails alone without stopping the rest of the batch.
#include "commands/mirror/mirror_commands.hpp"

#include <gtest/gtest.h>

#include "core/base64.hpp"
#include "support/command_group_test.hpp"
#include "support/temp_dir.hpp"

namespace vellam {
namespace {

using namespace vellam::testing;

class MirrorCommandsTest : public CommandGroupTest<registerMirrorCommands> {
 protected:
  // Queues the temp folder for the picker, picks it and returns the id the command answers; the
  // tests then address the folder only through that id.
  std::string pick() {
    host_.dialogs.folders.push_back(tmp_.path());
    const CommandResult r = call("mirror_pick_folder", {});
    EXPECT_TRUE(r.ok) << r.error;
    return r.value.at("folder_id").get<std::string>();
  }
  TempDir tmp_;
};

TEST_F(MirrorCommandsTest, PickAnswersAnIdNeverAPath) {
  EXPECT_TRUE(call("mirror_pick_folder", {}).value.is_null());  // cancelled
  const std::string id = pick();
  // The id contains no slash, so it does not carry a path.
  EXPECT_EQ(id.find('/'), std::string::npos);
  EXPECT_EQ(host_.dialogs.titles.back(), "选择正文存储文件夹");
  const CommandResult status = call("mirror_folder_status", {{"folderId", id}});
  EXPECT_EQ(status.value.at("usable"), true);
  // An id never issued counts as unusable in the status and as an error in the file commands.
  EXPECT_EQ(call("mirror_folder_status", {{"folderId", "fld_x"}}).value.at("usable"), false);
  const CommandResult unknown = call("mirror_read_files", {{"folderId", "fld_x"}, {"paths", {"a.txt"}}});
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.error, "存储文件夹未授权，请重新选择文件夹");
}

TEST_F(MirrorCommandsTest, BatchesWriteStatReadAndRemove) {
  const std::string id = pick();
  const nlohmann::json files = nlohmann::json::array({
      {{"path", "书/正文部分/第1章.txt"}, {"dataBase64", base64Encode("甲")}},
      {{"path", "书/../逃.txt"}, {"dataBase64", base64Encode("乙")}},
      {{"path", "书/正文部分/第2章.txt"}, {"dataBase64", "%%%"}},
  });
  const CommandResult w = call("mirror_write_files", {{"folderId", id}, {"files", files}});
  ASSERT_TRUE(w.ok) << w.error;
  // There is one result per input, in input order; the traversal path and the invalid base64 each
  // fail alone while the first file is still written.
  ASSERT_EQ(w.value.size(), 3u);
  EXPECT_EQ(w.value[0].at("ok"), true);
  // size is the byte count of the decoded UTF-8 content, three bytes for one Chinese character.
  EXPECT_EQ(w.value[0].at("size"), 3);
  EXPECT_EQ(w.value[1].at("ok"), false);
  EXPECT_EQ(w.value[2].at("ok"), false);
  EXPECT_FALSE(std::filesystem::exists(tmp_.path() / "逃.txt"));

  const nlohmann::json paths = {"书/正文部分/第1章.txt", "书/正文部分/无.txt"};
  const CommandResult s = call("mirror_stat_files", {{"folderId", id}, {"paths", paths}});
  EXPECT_EQ(s.value[0].at("exists"), true);
  EXPECT_GT(s.value[0].at("mtime_ms").get<std::int64_t>(), 0);
  // A missing file is not an error: stat reports exists false, read gives null data and remove
  // reports ok.
  EXPECT_EQ(s.value[1].at("exists"), false);

  const CommandResult r = call("mirror_read_files", {{"folderId", id}, {"paths", paths}});
  EXPECT_EQ(r.value[0].at("data_base64"), base64Encode("甲"));
  EXPECT_TRUE(r.value[1].at("data_base64").is_null());

  const CommandResult rm = call("mirror_remove_files", {{"folderId", id}, {"paths", paths}});
  EXPECT_EQ(rm.value[0].at("ok"), true);
  // Removing an absent file still counts as ok.
  EXPECT_EQ(rm.value[1].at("ok"), true);
  EXPECT_FALSE(std::filesystem::exists(tmp_.path() / "书/正文部分/第1章.txt"));
}

}  // namespace
}  // namespace vellam
