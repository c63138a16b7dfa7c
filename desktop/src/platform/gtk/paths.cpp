/*
 * Builds the per-user folders from GLib's user data and cache directories. The three data roots
 * share one folder, while the app and webview folders sit under the config identifier.
 */
#include "platform/gtk/paths.hpp"

#include <glib.h>

namespace vellam::gtk {

AppPaths userPaths(const AppConfig& config) {
  const std::filesystem::path data = g_get_user_data_dir();
  const std::filesystem::path cache = g_get_user_cache_dir();
  AppPaths paths;
  paths.roamingData = data;
  paths.localData = data;
  paths.userData = data;
  paths.appData = data / config.identifier;
  paths.webviewData = paths.appData / "webview";
  paths.webviewCache = cache / config.identifier / "webview";
  return paths;
}

}  // namespace vellam::gtk
