#pragma once
// Automatic backups of projects: project files (the page encodes them) kept per project in
// `<root>/<projectId>/`, named by the time they were written ("20261215T162042123Z.vellam", UTC),
// so no part of a path comes from the page except the project id, which is checked first.
//
// Rotation: a project keeps its newest `kKeepLatest` backups and, beyond those, the newest of
// each of the last `kDailyDays` days (days end at midnight UTC+8). A new backup is written
// atomically (temporary file, then rename); only once it is in place are older ones dropped, so
// a failed write (a full disk) loses none.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellam::backups {

inline constexpr std::size_t kKeepLatest = 10;
inline constexpr int kDailyDays = 7;

struct BackupEntry {
  std::string fileName;
  std::int64_t savedAtMs = 0;
  std::uintmax_t size = 0;
};

// Letters, digits, '_' and '-', 1 to 80 characters (what the page's project ids are made of).
bool validProjectId(std::string_view id);

std::string backupFileName(std::int64_t savedAtMs);
// The time a backup's own name carries; empty for any other name (paths and temporary files included).
std::optional<std::int64_t> parseBackupFileName(std::string_view name);

// File names of the backups the rotation drops, given a project's backups (any order).
std::vector<std::string> backupsToDrop(const std::vector<BackupEntry>& entries, std::int64_t nowMs);

// Writes bytes to `name` in the folder open as `dirFd`; returns the system's error text, empty on success.
using FileWriter = std::function<std::string(int dirFd, const std::string& name, std::string_view bytes)>;

template <typename T>
struct Outcome {
  T value{};
  std::string error;  // Chinese failure text; empty on success
  bool ok() const { return error.empty(); }
};

class BackupStore {
 public:
  explicit BackupStore(std::filesystem::path root, FileWriter writer = {},
                       std::function<std::int64_t()> clockMs = {});

  // Writes a backup and rotates; gives the project's backups afterwards, newest first.
  Outcome<std::vector<BackupEntry>> save(std::string_view projectId, std::string_view bytes) const;
  // The project's backups, newest first (none when it has no folder yet).
  Outcome<std::vector<BackupEntry>> list(std::string_view projectId) const;
  // The bytes of one backup of the project.
  Outcome<std::string> read(std::string_view projectId, std::string_view fileName) const;

 private:
  std::filesystem::path root_;
  FileWriter writer_;
  std::function<std::int64_t()> clockMs_;
};

}  // namespace vellam::backups
