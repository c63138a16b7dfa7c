#pragma once
// Which local files a page may load. Paths are resolved fully (symbolic links, "." and "..")
// before they are compared, so no spelling of a path leaves its root.
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace vellam {

// The canonical form of `path` when it is an absolute path to an existing regular file at any
// depth under one of `roots` (themselves resolved); nullopt otherwise.
std::optional<std::filesystem::path> resolveInScope(const std::filesystem::path& path,
                                                    const std::vector<std::filesystem::path>& roots);

// The canonical form of `relative` (a '/'-separated path) joined to `root` when it names an
// existing regular file inside root; nullopt for absolute paths, escapes and missing files.
std::optional<std::filesystem::path> resolveUnderRoot(const std::filesystem::path& root, std::string_view relative);

// The file path carried by an asset URL "<scheme>://localhost/<percent-encoded absolute path>".
std::optional<std::filesystem::path> assetUrlPath(std::string_view url, std::string_view scheme);

}  // namespace vellam
