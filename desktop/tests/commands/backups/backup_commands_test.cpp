// Automatic backups: names, rotation, the atomic write and a full disk, and the commands' checks.
#include "commands/backups/backup_commands.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "commands/backups/backup_store.hpp"
#include "core/atomic_write.hpp"
#include "core/base64.hpp"
#include "support/command_group_test.hpp"
#include "support/temp_dir.hpp"

namespace vellam {
namespace {

using namespace vellam::testing;
using backups::BackupEntry;
using backups::BackupStore;

// Times are Unix milliseconds, the unit of savedAtMs.
constexpr std::int64_t kHour = 3'600'000;
constexpr std::int64_t kDay = 24 * kHour;
// 2026-12-15 12:00 in UTC+8
constexpr std::int64_t kNoon = 1'797'307'200'000;

// Reduces entries to file names so two listings can be compared by name alone.
std::vector<std::string> names(const std::vector<BackupEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.fileName);
  return out;
}

// The name is the save time in UTC to the millisecond with a Z suffix; noon at UTC+8 becomes 04:00
// UTC, and parsing the name returns the same millisecond value.
TEST(BackupNames, CarryOnlyTheTimeAndReadBack) {
  EXPECT_EQ(backups::backupFileName(kNoon), "20261215T040000000Z.vellam");
  EXPECT_EQ(backups::parseBackupFileName("20261215T040000000Z.vellam"), kNoon);
  // Refused in turn: a path component, a temporary .part suffix, an impossible calendar day, a
  // hidden temporary name, an upper-case extension and a non-digit in the date.
  for (const char* bad : {"../20261215T040000000Z.vellam", "20261215T040000000Z.vellam.part", "20260231T040000000Z.vellam",
                          ".vellam-abc.part", "20261215T040000000Z.VELLAM", "2026121xT040000000Z.vellam"}) {
    EXPECT_FALSE(backups::parseBackupFileName(bad)) << bad;
  }
  for (const char* id : {"p_1a2b", "proj-9"}) EXPECT_TRUE(backups::validProjectId(id)) << id;
  // Refused ids: empty, a dot segment, either slash, non-ASCII letters, a space, and 81
  // characters.
  for (const char* id : {"", "..", "a/b", "a\\b", "项目", "a b", std::string(81, 'a').c_str()}) {
    EXPECT_FALSE(backups::validProjectId(id)) << id;
  }
}

TEST(BackupRotation, KeepsTheLastTenAndOnePerDayForAWeek) {
  std::vector<BackupEntry> entries;
  // today: twelve backups ten minutes apart; then three a day for the nine days before
  for (int i = 0; i < 12; ++i) entries.push_back({backups::backupFileName(kNoon - i * 600'000), kNoon - i * 600'000, 1});
  for (int day = 1; day <= 9; ++day) {
    for (int h = 0; h < 3; ++h) {
      const std::int64_t at = kNoon - day * kDay - h * kHour;
      entries.push_back({backups::backupFileName(at), at, 1});
    }
  }
  // backupsToDrop returns the names to delete; the kept entries are rebuilt in their newest-first
  // order so they can be checked by index.
  const auto dropped = backups::backupsToDrop(entries, kNoon);
  std::vector<BackupEntry> kept;
  for (const auto& e : entries) {
    if (std::find(dropped.begin(), dropped.end(), e.fileName) == dropped.end()) kept.push_back(e);
  }
  // ten of today, then the newest (noon) of each of the six days before; older days go
  ASSERT_EQ(kept.size(), 16u);
  // Indexes 0 to 9 are the ten newest; today's two oldest, 100 and 110 minutes before noon, are
  // dropped although they fall on today.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(kept[i].savedAtMs, kNoon - i * 600'000);
  // Index 9 + day holds that day's noon backup, indexes 10 to 15 for days one to six; the two
  // earlier backups of each day and all of days seven to nine are dropped.
  for (int day = 1; day <= 6; ++day) EXPECT_EQ(kept[9 + day].savedAtMs, kNoon - day * kDay);
}

TEST(BackupRotation, TheLastTenStayHoweverOld) {
  std::vector<BackupEntry> entries;
  // Eleven backups thirty to forty days old: the ten newest stay despite their age and only the
  // one forty days back is dropped.
  for (int i = 0; i < 11; ++i) entries.push_back({backups::backupFileName(kNoon - (30 + i) * kDay), kNoon - (30 + i) * kDay, 1});
  EXPECT_EQ(backups::backupsToDrop(entries, kNoon), std::vector<std::string>{backups::backupFileName(kNoon - 40 * kDay)});
}

// Each test gets a fresh temporary folder and a clock it drives through now_, so the names of
// saves are predictable.
class BackupStoreTest : public ::testing::Test {
 protected:
  TempDir tmp_;
  std::int64_t now_ = kNoon;
  // The clock lambda captures this, so a store must not outlive the fixture; tests that keep the
  // default pass an empty writer.
  BackupStore store(backups::FileWriter writer = {}) {
    return BackupStore(tmp_.path(), std::move(writer), [this] { return now_; });
  }
};

TEST_F(BackupStoreTest, WritesRotatesAndReadsBack) {
  const auto s = store();
  // Saves ten minutes apart keep all twelve on one day, so rotation leaves exactly the ten newest.
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(s.save("p1", "backup " + std::to_string(i)).ok());
    now_ += 600'000;
  }
  const auto listed = s.list("p1");
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed.value.size(), 10u);  // all of one day: the last ten
  // Listings are newest first: the front is save 11 and the back save 2, saves 0 and 1 having been
  // rotated away.
  EXPECT_EQ(listed.value.front().fileName, backups::backupFileName(kNoon + 11 * 600'000));
  EXPECT_EQ(s.read("p1", listed.value.front().fileName).value, "backup 11");
  EXPECT_EQ(s.read("p1", listed.value.back().fileName).value, "backup 2");
  // nothing but the backups in the folder: no temporary files left
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& f : std::filesystem::directory_iterator(tmp_.path() / "p1")) ++files;
  EXPECT_EQ(files, 10u);
  // two saves within one millisecond get two names
  ASSERT_TRUE(s.save("p2", "a").ok());
  // A second save at the same clock value gives two entries, so it neither overwrote nor replaced
  // the first.
  EXPECT_EQ(s.save("p2", "b").value.size(), 2u);
}

TEST_F(BackupStoreTest, AFullDiskIsReportedInChineseAndLosesNothing) {
  ASSERT_TRUE(store().save("p1", "old").ok());
  const auto before = store().list("p1").value;

  // a writer failing as a full disk does (the real one removes its temporary file then)
  const auto full = store([](int, const std::string&, std::string_view) { return systemErrorText(ENOSPC); });
  // An hour later, so a successful save would have produced a new name.
  now_ += kHour;
  const auto r = full.save("p1", "new");
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.error.find("磁盘空间不足"), std::string::npos) << r.error;
  // Listing and content are unchanged: the failed save added no file and dropped none.
  EXPECT_EQ(names(store().list("p1").value), names(before));
  EXPECT_EQ(store().read("p1", before.front().fileName).value, "old");
}

TEST_F(BackupStoreTest, RefusesIdsAndNamesThatLeaveTheFolder) {
  const auto s = store();
  EXPECT_FALSE(s.save("../x", "a").ok());
  EXPECT_FALSE(s.list("a/b").ok());
  ASSERT_TRUE(s.save("p1", "a").ok());
  // A real .vellam file just outside the project folder, so a read that escaped the folder would
  // find it instead of failing as missing.
  std::ofstream(tmp_.path() / "secret.vellam") << "outside";
  EXPECT_EQ(s.read("p1", "../secret.vellam").error, "备份文件名无效");
  // A well-formed name that is absent gets a different message from a malformed one.
  EXPECT_EQ(s.read("p1", "20200101T000000000Z.vellam").error, "备份文件不存在或已被清理");
}

class BackupCommandsTest : public CommandGroupTest<registerBackupCommands> {
 protected:
  TempDir tmp_;
  // Backups go under appData/backups/<projectId>, which the existence check below relies on.
  BackupCommandsTest() { host_.paths.appData = tmp_.path(); }
};

TEST_F(BackupCommandsTest, SaveListAndReadThroughTheRouter) {
  const CommandResult saved = call("backup_save_project", {{"projectId", "p_1"}, {"dataBase64", base64Encode("项目文件")}});
  ASSERT_TRUE(saved.ok) << saved.error;
  ASSERT_EQ(saved.value.size(), 1u);
  const std::string fileName = saved.value[0]["file_name"];
  // size is the decoded byte length, not the length of the base64 text.
  EXPECT_EQ(saved.value[0]["size"], std::string("项目文件").size());
  EXPECT_EQ(std::string(saved.value[0]["saved_at"]).size(), 24u);
  EXPECT_TRUE(std::filesystem::exists(tmp_.path() / "backups" / "p_1" / fileName));

  // A listing right after one save equals the save's own result.
  EXPECT_EQ(call("backup_list_project", {{"projectId", "p_1"}}).value, saved.value);
  const CommandResult read = call("backup_read_project", {{"projectId", "p_1"}, {"fileName", fileName}});
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_EQ(read.value["data_base64"], base64Encode("项目文件"));
  // An unknown project lists as an empty array, not as an error.
  EXPECT_EQ(call("backup_list_project", {{"projectId", "none"}}).value, nlohmann::json::array());
}

TEST_F(BackupCommandsTest, OnlyTheMainWindowAndOnlyValidIds) {
  const nlohmann::json args{{"projectId", "p_1"}, {"dataBase64", base64Encode("x")}};
  // A window other than the main one is refused even with valid arguments.
  EXPECT_EQ(call("backup_save_project", args, "tool-correct").error, "只有主窗口可以管理备份");
  EXPECT_EQ(call("backup_save_project", {{"projectId", "../../etc"}, {"dataBase64", base64Encode("x")}}).error,
            "项目标识无效，无法读写备份");
  EXPECT_FALSE(call("backup_read_project", {{"projectId", "p_1"}, {"fileName", "/etc/passwd"}}).ok);
  // The refused traversal id created nothing outside the backups folder.
  EXPECT_FALSE(std::filesystem::exists(tmp_.path() / "etc"));
}

}  // namespace
}  // namespace vellam
