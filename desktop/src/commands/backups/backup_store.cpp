/*
 * Keeps each project's backups as timestamp-named files in one folder per project and applies
 * rotation. backupFileName and parseBackupFileName convert between names and times in both
 * directions. list reads a folder back into entries. save picks a fresh time, writes through the
 * injected writer and then deletes what backupsToDrop selects. Project ids are checked before any
 * path is built.
 */
#include "commands/backups/backup_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

#include "core/atomic_write.hpp"

namespace fs = std::filesystem;

namespace vellam::backups {
namespace {

constexpr std::int64_t kDayMs = 86'400'000;
constexpr std::int64_t kDayOffsetMs = 8 * 3'600'000;  // days end at midnight UTC+8
constexpr std::string_view kExtension = ".vellam";

// Shifts to UTC+8 and floors, rounding negative values down rather than toward zero. Example:
// 16:00 UTC is 57,600,000 ms into a UTC day; adding 28,800,000 gives exactly 86,400,000, so it
// already counts as the next day.
std::int64_t dayOf(std::int64_t ms) {
  const std::int64_t t = ms + kDayOffsetMs;
  return t >= 0 ? t / kDayMs : -((-t + kDayMs - 1) / kDayMs);
}

// Civil date from days since 1970-01-01 (H. Hinnant's algorithm).
void civilFromDays(std::int64_t z, int& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int>(yoe + era * 400) + (m <= 2);
}

std::int64_t daysFromCivil(int y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Recognises a full disk or an exceeded quota by comparing against those errors' system text,
// since writers report only text; both messages tell the writer the project and older backups are
// intact.
std::string failure(const std::string& systemText) {
  if (systemText == systemErrorText(ENOSPC) || systemText == systemErrorText(EDQUOT)) {
    return "自动备份失败：磁盘空间不足。项目仍完好地保存在本机，已有的备份也都保留着；请清理磁盘后再试。";
  }
  return "自动备份失败：" + systemText + "。项目仍完好地保存在本机，已有的备份也都保留着。";
}

const std::string kBadProjectId = "项目标识无效，无法读写备份";

std::int64_t systemNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

// Only ASCII letters, digits, '_' and '-' pass, so an id can never hold '/' or '..' and root_/id
// stays a direct child of root_.
bool validProjectId(std::string_view id) {
  if (id.empty() || id.size() > 80) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

// Splits ms into a floored day count and the ms within that day, always 0 to 86,399,999. Example:
// 59,523,123 ms into the day gives hours 16, minutes 32, seconds 3 and ms 123, written as
// T163203123Z.
std::string backupFileName(std::int64_t ms) {
  const std::int64_t days = ms >= 0 ? ms / kDayMs : -((-ms + kDayMs - 1) / kDayMs);
  const std::int64_t inDay = ms - days * kDayMs;
  int y = 0;
  unsigned m = 0, d = 0;
  civilFromDays(days, y, m, d);
  char text[40];
  std::snprintf(text, sizeof text, "%04d%02u%02uT%02d%02d%02d%03dZ.vellam", y, m, d, static_cast<int>(inDay / 3'600'000),
                static_cast<int>(inDay / 60'000 % 60), static_cast<int>(inDay / 1000 % 60), static_cast<int>(inDay % 1000));
  return text;
}

std::optional<std::int64_t> parseBackupFileName(std::string_view name) {
  // YYYYMMDDTHHMMSSmmmZ.vellam
  if (name.size() != 19 + kExtension.size() || name.substr(19) != kExtension || name[8] != 'T' || name[18] != 'Z') {
    return std::nullopt;
  }
  const auto number = [&](std::size_t at, std::size_t len) -> std::optional<int> {
    int v = 0;
    for (std::size_t i = at; i < at + len; ++i) {
      if (name[i] < '0' || name[i] > '9') return std::nullopt;
      v = v * 10 + (name[i] - '0');
    }
    return v;
  };
  const auto y = number(0, 4), mo = number(4, 2), d = number(6, 2), h = number(9, 2), mi = number(11, 2), s = number(13, 2),
             ms = number(15, 3);
  if (!y || !mo || !d || !h || !mi || !s || !ms) return std::nullopt;
  if (*mo < 1 || *mo > 12 || *d < 1 || *d > 31 || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
  const std::int64_t days = daysFromCivil(*y, static_cast<unsigned>(*mo), static_cast<unsigned>(*d));
  const std::int64_t value = days * kDayMs + ((*h * 60LL + *mi) * 60 + *s) * 1000 + *ms;
  if (backupFileName(value) != name) return std::nullopt;  // 31 February and the like
  return value;
}

// Sorts newest first, with ties broken by name. The first kKeepLatest are always kept. A later one
// is kept only when it is the newest seen for a day within the last kDailyDays days, today
// included. Kept entries mark their day as covered, so a day already represented among the newest
// ten keeps no older copy. Example: twelve backups all made today keep indices 0 to 9 and drop the
// last two.
std::vector<std::string> backupsToDrop(const std::vector<BackupEntry>& entries, std::int64_t nowMs) {
  std::vector<const BackupEntry*> newest;
  newest.reserve(entries.size());
  for (const auto& e : entries) newest.push_back(&e);
  std::sort(newest.begin(), newest.end(), [](const BackupEntry* a, const BackupEntry* b) {
    return a->savedAtMs != b->savedAtMs ? a->savedAtMs > b->savedAtMs : a->fileName > b->fileName;
  });
  const std::int64_t today = dayOf(nowMs);
  std::set<std::int64_t> coveredDays;
  std::vector<std::string> drop;
  for (std::size_t i = 0; i < newest.size(); ++i) {
    const std::int64_t day = dayOf(newest[i]->savedAtMs);
    const bool daily = day > today - kDailyDays && !coveredDays.count(day);
    if (i < kKeepLatest || daily) {
      coveredDays.insert(day);
    } else {
      drop.push_back(newest[i]->fileName);
    }
  }
  return drop;
}

BackupStore::BackupStore(fs::path root, FileWriter writer, std::function<std::int64_t()> clockMs)
    : root_(std::move(root)),
      writer_(writer ? std::move(writer) : FileWriter(writeFileAtomically)),
      clockMs_(clockMs ? std::move(clockMs) : std::function<std::int64_t()>(systemNowMs)) {}

Outcome<std::vector<BackupEntry>> BackupStore::list(std::string_view projectId) const {
  if (!validProjectId(projectId)) return {{}, kBadProjectId};
  const fs::path folder = root_ / std::string(projectId);
  std::vector<BackupEntry> entries;
  std::error_code ec;
  // symlink_status does not follow links, so a project folder that is a symlink counts as no
  // folder and lists as empty.
  if (!fs::is_directory(fs::symlink_status(folder, ec))) return {};
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const auto at = parseBackupFileName(name);
    std::error_code sec;
    // Only regular files whose names parse as backup names are listed; temporary files from the
    // writer and symlinks are skipped.
    if (!at || !it->is_regular_file(sec) || it->is_symlink(sec)) continue;
    entries.push_back({name, *at, it->file_size(sec)});
  }
  if (ec) return {{}, "读取备份列表失败：" + ec.message()};
  // Names are fixed width with the year first, so sorting them descending as text sorts them
  // newest first.
  std::sort(entries.begin(), entries.end(), [](const BackupEntry& a, const BackupEntry& b) { return a.fileName > b.fileName; });
  return {std::move(entries), {}};
}

Outcome<std::vector<BackupEntry>> BackupStore::save(std::string_view projectId, std::string_view bytes) const {
  if (!validProjectId(projectId)) return {{}, kBadProjectId};
  const fs::path folder = root_ / std::string(projectId);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return {{}, failure(ec.message())};
  ::chmod(root_.c_str(), 0700);
  const auto existing = list(projectId);
  if (!existing.ok()) return {{}, existing.error};

  // Example: the clock says 1000 and the newest existing backup is at 1000, so at becomes 1001.
  std::int64_t at = clockMs_();
  for (const auto& e : existing.value) at = std::max(at, e.savedAtMs + 1);  // names never repeat, time never runs back
  const std::string name = backupFileName(at);

  // The folder is opened once with O_NOFOLLOW, so the write and the deletions below act on this
  // directory and not on a symlink's target.
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (dirFd < 0) return {{}, failure(systemErrorText(errno))};
  const std::string error = writer_(dirFd, name, bytes);
  if (!error.empty()) {
    ::close(dirFd);
    return {{}, failure(error)};
  }
  std::vector<BackupEntry> all = existing.value;
  all.push_back({name, at, bytes.size()});
  // Rotation runs only after a successful write, with the new backup's time as now; a failed
  // unlink is ignored and leaves that file for a later save.
  for (const auto& dropped : backupsToDrop(all, at)) ::unlinkat(dirFd, dropped.c_str(), 0);
  ::close(dirFd);
  return list(projectId);
}

Outcome<std::string> BackupStore::read(std::string_view projectId, std::string_view fileName) const {
  if (!validProjectId(projectId)) return {{}, kBadProjectId};
  if (!parseBackupFileName(fileName)) return {{}, "备份文件名无效"};
  const fs::path file = root_ / std::string(projectId) / std::string(fileName);
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(file, ec))) return {{}, "备份文件不存在或已被清理"};
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) return {{}, "读取备份文件失败"};
  return {std::move(bytes), {}};
}

}  // namespace vellam::backups
