#pragma once
// The theme image store: one folder holding at most one staged image "pending.<ext>" and one
// active image "background.<ext>", ext being jpg, png or webp. Staging copies a chosen file in;
// committing makes the staged file the active one. The folder is created on first use.
//
// Files appear under their final names only by rename, so the store never shows a half-copied
// image and a failed commit keeps the earlier background.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vellam::theme_bg {

struct ThemeImageInfo {
  std::string absolutePath;   // UTF-8, invalid sequences replaced
  std::string fileName;       // "background.jpg" when the name is not valid UTF-8
  std::string mime;           // image/webp, image/png or image/jpeg
};

// Result of a store operation: an optional record, or a Chinese failure text.
struct StoreResult {
  std::optional<ThemeImageInfo> info;
  std::string error;
  bool ok() const { return error.empty(); }
};

// "jpg" for jpg/jpeg, "png", "webp" (any letter case); nullopt for anything else.
std::optional<std::string> imageExtension(const std::filesystem::path& file);

class ThemeStore {
 public:
  explicit ThemeStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

  const std::filesystem::path& folder() const { return folder_; }

  StoreResult staging() const;
  StoreResult active() const;
  // Copies `source` in as the staged image, replacing an earlier one.
  StoreResult stage(const std::filesystem::path& source) const;
  // Makes the staged image the active one; without one, the active image's record.
  StoreResult commit() const;
  StoreResult discardStaging() const;  // no record on success
  StoreResult clearAll() const;        // no record on success

 private:
  std::optional<std::string> prepare() const;  // creates the folder; error text
  std::optional<std::filesystem::path> find(std::string_view prefix, std::string& error) const;
  std::optional<std::string> removeAll(std::string_view prefix, const std::string& keep = {}) const;

  std::filesystem::path folder_;
};

}  // namespace vellam::theme_bg
