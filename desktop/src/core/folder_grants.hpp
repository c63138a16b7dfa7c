#pragma once
// Folders the writer picked for the chapter file mirror, each named by an opaque id. The page
// only ever holds the id; the host maps it to the absolute path. The list persists in one JSON
// file under the application data folder, so a grant outlives a restart; a grant whose folder no
// longer exists is "lapsed" (the page shows a banner and asks the writer to pick again).
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vellam {

class FolderGrants {
 public:
  // `storeFile` empty: grants live only in memory.
  explicit FolderGrants(std::filesystem::path storeFile);

  // Registers `folder` (made absolute) and returns its id; a folder registered before keeps its id.
  std::string grant(const std::filesystem::path& folder);
  // The folder of `id`, when granted.
  std::optional<std::filesystem::path> folder(const std::string& id) const;

 private:
  void load();
  void save() const;

  std::filesystem::path storeFile_;
  mutable std::mutex mutex_;
  std::map<std::string, std::filesystem::path> folders_;
};

}  // namespace vellam
