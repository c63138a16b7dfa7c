#pragma once
// Per-user folders the host uses. On Linux the roaming and local application-data folders and
// the user data folder are all the XDG data home; on Windows they are three different folders.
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

  // The theme image store.
  std::filesystem::path theme_dir() const { return app_data / "theme"; }

  // Folders under which the page may load files through asset URLs: the theme images only.
  std::vector<std::filesystem::path> asset_roots() const {
    if (app_data.empty()) return {};
    return {theme_dir()};
  }
};

}  // namespace vellam
