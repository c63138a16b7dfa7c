/*
 * Keeps a staged and an active theme image in one folder, found by the name prefixes "pending."
 * and "background.". prepare creates the folder before each public operation. find returns the
 * first regular file with a prefix, and removeAll deletes every entry with a prefix except one
 * name. stage copies the chosen file under a temporary name and renames it into place; commit
 * renames the staged file to the active name, then deletes active files of other formats.
 */
#include "core/theme_store.hpp"

#include <algorithm>
#include <system_error>

#include "core/secret_token.hpp"
#include "core/utf8_text.hpp"

namespace fs = std::filesystem;

namespace vellam::theme_bg {
namespace {

constexpr std::string_view kPending = "pending.";
constexpr std::string_view kActive = "background.";

// Only ASCII letters are lowered; all other bytes pass through unchanged.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return s;
}

ThemeImageInfo infoOf(const fs::path& file) {
  ThemeImageInfo info;
  info.absolutePath = repairUtf8(file.string());
  const std::string name = file.filename().string();
  info.fileName = isValidUtf8(name) ? name : "background.jpg";
  const std::string ext = lower(file.extension().string());
  // Any extension other than .webp or .png, in any case, is reported as image/jpeg.
  info.mime = ext == ".webp" ? "image/webp" : ext == ".png" ? "image/png" : "image/jpeg";
  return info;
}

StoreResult failure(std::string text) { return {std::nullopt, std::move(text)}; }

// A name no lookup by prefix ever finds, for files on their way in.
fs::path temporaryName(const fs::path& folder) { return folder / (".incoming-" + makeSecretToken().substr(0, 12)); }

}  // namespace

std::optional<std::string> imageExtension(const fs::path& file) {
  std::string ext = lower(file.extension().string());
  // For example, ".JPEG" and ".jpg" both give "jpg", and ".PNG" gives "png".
  if (ext == ".jpg" || ext == ".jpeg") return "jpg";
  if (ext == ".png" || ext == ".webp") return ext.substr(1);
  return std::nullopt;
}

std::optional<std::string> ThemeStore::prepare() const {
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec) return "无法创建主题图片文件夹：" + ec.message();
  return std::nullopt;
}

std::optional<fs::path> ThemeStore::find(std::string_view prefix, std::string& error) const {
  std::error_code ec;
  fs::directory_iterator it(folder_, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code typeEc;
    // A file-type error counts as not a regular file. The first match in directory order is
    // returned, so when several files share a prefix, which one comes back is unspecified.
    if (name.starts_with(prefix) && it->is_regular_file(typeEc)) return it->path();
  }
  // error is set only when reading the folder fails. A missing match leaves it empty and returns
  // nullopt.
  if (ec) error = "无法读取主题图片文件夹：" + ec.message();
  return std::nullopt;
}

std::optional<std::string> ThemeStore::removeAll(std::string_view prefix, const std::string& keep) const {
  std::error_code ec;
  std::vector<fs::path> doomed;
  fs::directory_iterator it(folder_, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Matches are collected first and removed after the loop ends, so the folder is not changed
    // during the iteration.
    if (name.starts_with(prefix) && name != keep) doomed.push_back(it->path());
  }
  if (ec) return "无法读取主题图片文件夹：" + ec.message();
  for (const fs::path& p : doomed) {
    fs::remove(p, ec);
    // Removal stops at the first failure, and the files removed before it stay removed.
    if (ec) return "无法删除 " + repairUtf8(p.filename().string()) + "：" + ec.message();
  }
  return std::nullopt;
}

StoreResult ThemeStore::staging() const {
  if (auto error = prepare()) return failure(*error);
  std::string error;
  const auto found = find(kPending, error);
  // No error and no record means nothing is staged.
  if (!error.empty()) return failure(error);
  return {found ? std::optional(infoOf(*found)) : std::nullopt, {}};
}

StoreResult ThemeStore::active() const {
  if (auto error = prepare()) return failure(*error);
  std::string error;
  const auto found = find(kActive, error);
  if (!error.empty()) return failure(error);
  return {found ? std::optional(infoOf(*found)) : std::nullopt, {}};
}

StoreResult ThemeStore::stage(const fs::path& source) const {
  const auto ext = imageExtension(source);
  // The extension is checked before the folder is created, so an unsupported file leaves the disk
  // untouched.
  if (!ext) return failure("请选择 JPG / PNG / WebP 图片");
  if (auto error = prepare()) return failure(*error);

  const fs::path incoming = temporaryName(folder_);
  std::error_code ec;
  fs::copy_file(source, incoming, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    fs::remove(incoming, ec);
    return failure("复制背景图失败: " + ec.message());
  }
  const std::string name = std::string(kPending) + *ext;
  // Earlier staged files of other formats are removed only after the copy succeeds. A staged file
  // of the same format is kept, so the rename below replaces it.
  if (auto error = removeAll(kPending, name)) {
    fs::remove(incoming, ec);
    return failure(*error);
  }
  const fs::path staged = folder_ / name;
  // For example, staging "photo.PNG" while "pending.jpg" exists: the copy goes to a temporary
  // name, pending.jpg is removed, and the copy becomes pending.png.
  fs::rename(incoming, staged, ec);
  if (ec) {
    const std::string why = ec.message();
    fs::remove(incoming, ec);
    return failure("复制背景图失败: " + why);
  }
  return {infoOf(staged), {}};
}

StoreResult ThemeStore::commit() const {
  if (auto error = prepare()) return failure(*error);
  std::string error;
  const auto staged = find(kPending, error);
  if (!error.empty()) return failure(error);
  // With nothing staged, commit reports the current active image, or no record when there is none.
  if (!staged) return active();

  // A staged name whose extension imageExtension does not accept becomes background.jpg.
  const std::string ext = imageExtension(*staged).value_or("jpg");
  const std::string name = std::string(kActive) + ext;
  const fs::path target = folder_ / name;
  std::error_code ec;
  fs::rename(*staged, target, ec);  // replaces a background of the same format atomically
  if (ec) {
    // A store folder on a file system that cannot rename: copy, then drop the staged file.
    const fs::path incoming = temporaryName(folder_);
    fs::copy_file(*staged, incoming, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(incoming, target, ec);
    if (ec) {
      const std::string why = ec.message();
      fs::remove(incoming, ec);
      return failure("保存背景图失败：" + why);
    }
    // The staged file is removed only after the new background is in place under its final name.
    fs::remove(*staged, ec);
    if (ec) return failure("无法删除暂存的背景图：" + ec.message());
  }
  // Old active files of other formats go last. For example, committing pending.webp yields
  // background.webp and then removes background.png.
  if (auto removeError = removeAll(kActive, name)) return failure(*removeError);
  return {infoOf(target), {}};
}

StoreResult ThemeStore::discardStaging() const {
  if (auto error = prepare()) return failure(*error);
  if (auto error = removeAll(kPending)) return failure(*error);
  return {};
}

StoreResult ThemeStore::clearAll() const {
  if (auto error = prepare()) return failure(*error);
  if (auto error = removeAll(kPending)) return failure(*error);
  if (auto error = removeAll(kActive)) return failure(*error);
  return {};
}

}  // namespace vellam::theme_bg
