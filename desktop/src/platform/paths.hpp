#pragma once
// Per-user folders the host uses. On Linux the roaming and local application-data folders and
// the user data folder are all the XDG data home; on Windows they are three different folders.
#include <algorithm>
#include <filesystem>
#include <vector>

namespace vellam {

struct AppPaths {
  std::filesystem::path roaming_data;  // per-user application data (travels with the profile)
  std::filesystem::path local_data;    // per-user application data (this machine only)
  std::filesystem::path user_data;     // the user data folder
  std::filesystem::path app_data;      // roaming_data / application identifier
  std::filesystem::path webview_data;  // the shared webview's storage (local storage, IndexedDB)
  std::filesystem::path webview_cache;

  // Folders under which the page may load files through asset URLs (duplicates removed).
  std::vector<std::filesystem::path> asset_roots() const {
    std::vector<std::filesystem::path> roots;
    for (const auto& p : {roaming_data, local_data, user_data}) {
      if (!p.empty() && std::find(roots.begin(), roots.end(), p) == roots.end()) roots.push_back(p);
    }
    return roots;
  }
};

}  // namespace vellam
