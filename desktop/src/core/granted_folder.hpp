#pragma once
// File operations inside a granted folder, by '/'-separated relative path (checked by
// splitRelativePath). Every folder on the way is opened relative to the previous one without
// following links, and so is the file itself: a link inside the folder is refused rather than
// followed, so nothing outside the folder is ever read, written or removed.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vellam::granted_folder {

inline constexpr std::uint64_t kMaxReadBytes = 64ull * 1024 * 1024;

struct Stat {
  bool exists = false;
  std::uint64_t size = 0;
  std::int64_t mtimeMs = 0;
  std::string error;  // set when the path is refused or the folder cannot be opened
};

struct Read {
  std::optional<std::string> bytes;  // empty when the file does not exist or failed
  std::string error;                  // why it failed; empty for a missing file
};

// Whether the folder itself can be opened (a lapsed grant: moved, deleted, permission gone).
bool usable(const std::filesystem::path& root);

Stat statFile(const std::filesystem::path& root, std::string_view relative);
Read readFile(const std::filesystem::path& root, std::string_view relative);
// Creates missing folders on the way, then replaces the file atomically; the file's stat after.
Stat writeFile(const std::filesystem::path& root, std::string_view relative, std::string_view bytes);
// Removes the file; a missing file (or folder on the way) is no failure. Error text or empty.
std::string removeFile(const std::filesystem::path& root, std::string_view relative);

}  // namespace vellam::granted_folder
