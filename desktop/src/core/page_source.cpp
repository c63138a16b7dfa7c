/*
 * Turns a request path into a file name, gets the bytes from the subclass's read and wraps them in
 * a 200 typed by mimeTypeFor, or in a 404. PackedPages reads from the pack, FolderPages from disk
 * below its root.
 */
#include "core/page_source.hpp"

#include <fstream>
#include <sstream>

#include "core/asset_scope.hpp"
#include "core/mime.hpp"

namespace vellam {

PageResponse PageSource::fetch(std::string_view path) const {
  std::string file(path);
  // A path that is empty or ends in '/' names a folder: "" becomes "index.html" and "docs/"
  // becomes "docs/index.html".
  if (file.empty() || file.back() == '/') file += "index.html";
  if (auto body = read(file)) return {200, mimeTypeFor(file), *std::move(body)};
  return {404, "text/plain; charset=utf-8", "未找到页面文件：" + file};
}

std::optional<std::string> PackedPages::read(const std::string& path) const { return pack_.read(path); }

std::optional<std::string> FolderPages::read(const std::string& path) const {
  const auto resolved = resolveUnderRoot(root_, path);
  // A path that resolveUnderRoot refuses gets the same 404 as a missing file.
  if (!resolved) return std::nullopt;
  return readFileBytes(*resolved);
}

std::optional<std::string> readFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  // An empty file still yields an empty string; only a failed read gives nullopt.
  if (in.bad()) return std::nullopt;
  return std::move(buffer).str();
}

}  // namespace vellam
