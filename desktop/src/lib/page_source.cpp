/*
 * Serves built-in page files from a packed archive or from a folder. fetch maps a request path to
 * a status, a MIME type and a body, with a Chinese 404 text when the file is absent.
 */
#include "lib/page_source.hpp"

#include <fstream>
#include <sstream>

#include "lib/asset_scope.hpp"
#include "lib/mime.hpp"

namespace vellam {

PageResponse PageSource::fetch(std::string_view path) const {
  std::string file(path);
  // An empty path, or one ending in '/', serves that directory's index file; for example, "docs/"
  // becomes "docs/index.html".
  if (file.empty() || file.back() == '/') file += "index.html";
  if (auto body = read(file)) return {200, mime_type_for(file), *std::move(body)};
  return {404, "text/plain; charset=utf-8", "未找到页面文件：" + file};
}

std::optional<std::string> PackedPages::read(const std::string& path) const { return pack_.read(path); }

std::optional<std::string> FolderPages::read(const std::string& path) const {
  // Folder reads go through resolve_under_root, so a path that leaves root_ is reported as not
  // found.
  const auto resolved = resolve_under_root(root_, path);
  if (!resolved) return std::nullopt;
  return read_file_bytes(*resolved);
}

std::optional<std::string> read_file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  // Only a stream failure gives nullopt; an empty file still succeeds with an empty body.
  if (in.bad()) return std::nullopt;
  return std::move(buffer).str();
}

}  // namespace vellam
