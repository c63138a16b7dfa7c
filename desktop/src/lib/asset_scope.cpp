/*
 * Maps requested paths to real files only when they lie inside allowed folders. Both the candidate
 * and the roots are canonicalised, so symlinks and ".." are resolved before is_within compares
 * path components one by one. Asset URLs are decoded into absolute paths that resolve_in_scope can
 * then check.
 */
#include "lib/asset_scope.hpp"

#include <algorithm>
#include <string>
#include <system_error>

#include "lib/url.hpp"

namespace fs = std::filesystem;

namespace vellam {
namespace {

// Compares whole components, not string prefixes, so /data/abc is not inside /data/ab.
bool is_within(const fs::path& root, const fs::path& p) {
  auto r = root.begin();
  auto q = p.begin();
  for (; r != root.end(); ++r, ++q) {
    if (r->empty()) continue;  // trailing separator of the root
    if (q == p.end() || *r != *q) return false;
  }
  return true;
}

std::optional<fs::path> canonical_file(const fs::path& p) {
  std::error_code ec;
  fs::path resolved = fs::canonical(p, ec);
  // Only existing regular files pass; directories, missing files and broken links give nullopt.
  if (ec || !fs::is_regular_file(resolved, ec) || ec) return std::nullopt;
  return resolved;
}

}  // namespace

std::optional<fs::path> resolve_in_scope(const fs::path& path, const std::vector<fs::path>& roots) {
  if (!path.is_absolute()) return std::nullopt;
  const auto resolved = canonical_file(path);
  if (!resolved) return std::nullopt;
  for (const fs::path& root : roots) {
    std::error_code ec;
    // A root that cannot be canonicalised is skipped rather than failing the whole call.
    const fs::path canonical_root = fs::canonical(root, ec);
    if (!ec && is_within(canonical_root, *resolved)) return resolved;
  }
  return std::nullopt;
}

std::optional<fs::path> resolve_under_root(const fs::path& root, std::string_view relative) {
  // Rejects absolute and backslash paths up front. ".." segments are left to canonicalisation and
  // the is_within check.
  if (relative.empty() || relative.front() == '/' || relative.find('\\') != std::string_view::npos) {
    return std::nullopt;
  }
  std::error_code ec;
  const fs::path canonical_root = fs::canonical(root, ec);
  if (ec) return std::nullopt;
  const auto resolved = canonical_file(canonical_root / fs::path(std::string(relative)));
  if (!resolved || !is_within(canonical_root, *resolved)) return std::nullopt;
  return resolved;
}

std::optional<fs::path> asset_url_path(std::string_view url, std::string_view scheme) {
  // Only a decoded path that begins with '/' is accepted, so the result is always absolute.
  const auto decoded = path_under_origin(url, std::string(scheme) + "://localhost");
  if (!decoded || decoded->empty() || decoded->front() != '/') return std::nullopt;
  return fs::path(*decoded);
}

}  // namespace vellam
