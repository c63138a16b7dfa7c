/*
 * Gathers the importable manuscript files under a folder. A Walker recurses depth first through
 * each folder's sorted entries and collects every regular file. It follows links, but records each
 * folder's device and inode pair so that no folder is listed twice. collectFolderFiles then keeps
 * only names that are valid UTF-8 with an admitted ending, checks each size against the per-file
 * limit and the running total, and base64-encodes the files that fit. A folder that cannot be
 * listed or a file that cannot be read discards everything gathered and returns only the Chinese
 * error text.
 */
#include "core/folder_files.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>
#include <utility>

#include "core/base64.hpp"
#include "core/utf8_text.hpp"

namespace fs = std::filesystem;

namespace vellam::import_folder {
namespace {

using FolderId = std::pair<dev_t, ino_t>;

// The predicate lower-cases only ASCII letters of `name`, so "Book.TXT" matches ".txt"; the suffix
// is compared as given and must itself be lower-case.
bool endsWithIgnoringCase(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b); });
}

class Walker {
 public:
  // Appends the regular files under `folder` in walk order; false with `error` set on failure.
  bool walk(const fs::path& folder) {
    // stat follows links, so a link to a folder already walked yields the same device and inode
    // pair and is skipped by the insert below; this is what ends link cycles.
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return true;  // vanished or a broken link
    if (!visited_.insert({st.st_dev, st.st_ino}).second) return true;

    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return fail(folder, ec);
    std::vector<fs::path> entries;
    // A failing increment sets `ec` and leaves the iterator at end, so the error is checked once
    // after the loop.
    for (; it != fs::directory_iterator(); it.increment(ec)) entries.push_back(it->path());
    if (ec) return fail(folder, ec);
    // Sorting whole paths gives the order within one folder; children are walked right after their
    // folder, giving depth-first order.
    std::sort(entries.begin(), entries.end());
    for (const fs::path& path : entries) {
      std::error_code typeEc;
      // `typeEc` is not checked: an entry whose status cannot be read is neither a folder nor a
      // regular file and is simply dropped.
      const fs::file_status status = fs::status(path, typeEc);  // follows links
      if (fs::is_directory(status)) {
        // A failure deep in a sub-folder returns false all the way up, with `error` already set by
        // fail.
        if (!walk(path)) return false;
      } else if (fs::is_regular_file(status)) {
        files.push_back(path);
      }
    }
    return true;
  }

  std::vector<fs::path> files;
  std::string error;

 private:
  bool fail(const fs::path& folder, const std::error_code& ec) {
    // The folder path may not be valid UTF-8, so it is repaired before it goes into the message.
    error = "无法读取文件夹 " + repairUtf8(folder.string()) + "：" + ec.message();
    return false;
  }

  std::set<FolderId> visited_;
};

bool readFile(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Reading to end of file sets failbit, which is expected, so only badbit counts as a read
  // failure.
  return !in.bad();
}

}  // namespace

bool isImportableName(std::string_view name) {
  return endsWithIgnoringCase(name, ".txt") || endsWithIgnoringCase(name, ".md") || endsWithIgnoringCase(name, ".docx");
}

CollectResult collectFolderFiles(const fs::path& folder) {
  Walker walker;
  if (!walker.walk(folder)) return {{}, walker.error};

  CollectResult result;
  std::uintmax_t total = 0;
  for (const fs::path& path : walker.files) {
    const std::string name = path.filename().string();
    // Files whose names are not valid UTF-8 are left out entirely; they are neither taken nor
    // listed as skipped.
    if (!isValidUtf8(name) || !isImportableName(name)) continue;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) return {{}, "无法读取文件 " + name + " 的大小：" + ec.message()};
    // Skipped sizes never add to `total`. Example: with 50 MiB taken, a 20 MiB file is skipped (70
    // > 64), but a later 10 MiB file is still read (60 ≤ 64).
    if (size > kMaxFileBytes || total + size > kMaxTotalBytes) {
      result.files.push_back({name, {}, size, true});
      continue;
    }
    std::string bytes;
    if (!readFile(path, bytes)) return {{}, "无法读取文件 " + name};
    // The limits are checked again against the bytes actually read, because the file may have
    // grown after file_size.
    if (bytes.size() > kMaxFileBytes || total + bytes.size() > kMaxTotalBytes) {  // grew while being read
      result.files.push_back({name, {}, bytes.size(), true});
      continue;
    }
    total += bytes.size();
    result.files.push_back({name, base64Encode(bytes), bytes.size(), false});
  }
  // Skipped files count as entries, so this error appears only when no admitted file was found at
  // all.
  if (result.files.empty()) result.error = "所选文件夹内没有可用的 .txt、.md 或 .docx 文件";
  return result;
}

}  // namespace vellam::import_folder
