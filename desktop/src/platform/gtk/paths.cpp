#include "platform/gtk/paths.hpp"

#include <glib.h>

namespace vellam::gtk {

AppPaths user_paths(const AppConfig& config) {
  const std::filesystem::path data = g_get_user_data_dir();
  const std::filesystem::path cache = g_get_user_cache_dir();
  AppPaths paths;
  paths.roaming_data = data;
  paths.local_data = data;
  paths.user_data = data;
  paths.app_data = data / config.identifier;
  paths.webview_data = paths.app_data / "webview";
  paths.webview_cache = cache / config.identifier / "webview";
  return paths;
}

}  // namespace vellam::gtk
