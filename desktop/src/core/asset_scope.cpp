/*
 * Decides whether a path a page asks for is a local file it may load. Both the requested path and
 * each root go through std::filesystem::canonical. Containment is then a component-by-component
 * prefix test, so links and ".." segments are judged by where they end up.
 */
#include "core/asset_scope.hpp"

#include <algorithm>
#include <string>
#include <system_error>

#include "core/url.hpp"

namespace fs = std::filesystem;

namespace vellam {
namespace {

// Compares whole components, not text, so /data/books does not contain /data/bookshelf/x. A p
// equal to the root also counts as within.
bool isWithin(const fs::path& root, const fs::path& p) {
  auto r = root.begin();
  auto q = p.begin();
  for (; r != root.end(); ++r, ++q) {
    if (r->empty()) continue;  // trailing separator of the root
    if (q == p.end() || *r != *q) return false;
  }
  return true;
}

std::optional<fs::path> canonicalFile(const fs::path& p) {
  std::error_code ec;
  fs::path resolved = fs::canonical(p, ec);
  // Missing files, unresolvable links and anything that is not a regular file, directories
  // included, all give nullopt.
  if (ec || !fs::is_regular_file(resolved, ec) || ec) return std::nullopt;
  return resolved;
}

}  // namespace

std::optional<fs::path> resolveInScope(const fs::path& path, const std::vector<fs::path>& roots) {
  if (!path.is_absolute()) return std::nullopt;
  const auto resolved = canonicalFile(path);
  if (!resolved) return std::nullopt;
  for (const fs::path& root : roots) {
    std::error_code ec;
    const fs::path canonicalRoot = fs::canonical(root, ec);
    // A root that cannot be resolved is skipped; the remaining roots are still tried.
    if (!ec && isWithin(canonicalRoot, *resolved)) return resolved;
  }
  return std::nullopt;
}

std::optional<fs::path> resolveUnderRoot(const fs::path& root, std::string_view relative) {
  // A leading '/' and any backslash are refused up front. ".." segments are allowed here and are
  // caught by the containment check after resolution.
  if (relative.empty() || relative.front() == '/' || relative.find('\\') != std::string_view::npos) {
    return std::nullopt;
  }
  std::error_code ec;
  const fs::path canonicalRoot = fs::canonical(root, ec);
  if (ec) return std::nullopt;
  const auto resolved = canonicalFile(canonicalRoot / fs::path(std::string(relative)));
  if (!resolved || !isWithin(canonicalRoot, *resolved)) return std::nullopt;
  return resolved;
}

std::optional<fs::path> assetUrlPath(std::string_view url, std::string_view scheme) {
  const auto decoded = pathUnderOrigin(url, std::string(scheme) + "://localhost");
  // The decoded path must start with '/', so only absolute paths are returned.
  if (!decoded || decoded->empty() || decoded->front() != '/') return std::nullopt;
  return fs::path(*decoded);
}

}  // namespace vellam
