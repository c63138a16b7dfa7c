#pragma once
// Per-user folders the host uses. On Linux the roaming and local application-data folders and
// the user data folder are all the XDG data home; on Windows they are three different folders.
#include <filesystem>
#include <vector>

namespace vellam {

struct AppPaths {
  std::filesystem::path roamingData;  // per-user application data (travels with the profile)
  std::filesystem::path localData;    // per-user application data (this machine only)
  std::filesystem::path userData;     // the user data folder
  std::filesystem::path appData;      // roamingData / application identifier
  std::filesystem::path webviewData;  // the shared webview's storage (local storage, IndexedDB)
  std::filesystem::path webviewCache;

  // The theme image store.
  std::filesystem::path themeDir() const { return appData / "theme"; }

  // Folders under which the page may load files through asset URLs: the theme images only.
  std::vector<std::filesystem::path> assetRoots() const {
    if (appData.empty()) return {};
    return {themeDir()};
  }
};

}  // namespace vellam
