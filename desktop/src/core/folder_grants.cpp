/*
 * Maps opaque ids to folder paths. The map is loaded at construction from a JSON object of the
 * form {"folders": {id: path}} and rewritten whole after each new grant. grant and folder share
 * one mutex over the map. grant hands out the existing id for an equal path, or creates a new id
 * of "fld_" followed by 24 token characters.
 */
#include "core/folder_grants.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "core/atomic_write.hpp"
#include "core/secret_token.hpp"

namespace fs = std::filesystem;

namespace vellam {

FolderGrants::FolderGrants(fs::path storeFile) : storeFile_(std::move(storeFile)) { load(); }

void FolderGrants::load() {
  if (storeFile_.empty()) return;
  std::ifstream in(storeFile_, std::ios::binary);
  if (!in) return;
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto doc = nlohmann::json::parse(text, nullptr, false);
  // Parsing runs with exceptions off, so an unreadable, malformed or wrongly shaped store leaves
  // the map empty instead of throwing.
  if (!doc.is_object() || !doc.contains("folders") || !doc["folders"].is_object()) return;
  for (const auto& [id, path] : doc["folders"].items()) {
    // Entries whose value is not a string are ignored.
    if (path.is_string()) folders_[id] = fs::path(path.get<std::string>());
  }
}

void FolderGrants::save() const {
  if (storeFile_.empty()) return;
  nlohmann::json doc{{"folders", nlohmann::json::object()}};
  for (const auto& [id, path] : folders_) doc["folders"][id] = path.string();
  std::error_code ec;
  fs::create_directories(storeFile_.parent_path(), ec);
  // The parent folder is opened so that writeFileAtomically can work relative to its descriptor.
  // If this fails, the grant stays in memory only, and no error reaches the caller.
  const int dirFd = ::open(storeFile_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return;
  writeFileAtomically(dirFd, storeFile_.filename().string(), doc.dump());
  ::close(dirFd);
}

std::string FolderGrants::grant(const fs::path& folder) {
  std::error_code ec;
  // lexically_normal removes "." and ".." as text, so "/a/b/../c" and "/a/c" share one id. Links
  // are not resolved, so two link paths to the same folder get two ids. If absolute fails, the
  // path is used as given.
  fs::path absolute = fs::absolute(folder, ec).lexically_normal();
  if (ec) absolute = folder;
  std::lock_guard lock(mutex_);
  for (const auto& [id, path] : folders_) {
    if (path == absolute) return id;
  }
  std::string id = "fld_" + makeSecretToken().substr(0, 24);
  folders_[id] = absolute;
  // save runs while the lock is held, so two grants never write the store at the same time.
  save();
  return id;
}

std::optional<fs::path> FolderGrants::folder(const std::string& id) const {
  std::lock_guard lock(mutex_);
  const auto it = folders_.find(id);
  if (it == folders_.end()) return std::nullopt;
  return it->second;
}

}  // namespace vellam
