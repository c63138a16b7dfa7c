#pragma once
// The shared web context: one storage folder for every window, and the two custom schemes,
// "vellam" serving the page files under the application's origin and the asset scheme serving
// local files inside the asset scope. Both are registered secure and CORS-enabled; every page
// response carries the content security policy. The page scheme also carries the automatic
// backups' bytes under "__host/backups/" (see commands/backups/backup_route.hpp).
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "core/app_config.hpp"
#include "core/page_source.hpp"
#include "platform/paths.hpp"

namespace vellam::gtk {

struct SchemeState {
  const AppConfig* config = nullptr;
  const AppPaths* paths = nullptr;
  std::unique_ptr<PageSource> pages;
  std::string csp;
  bool noCache = false;  // pages served from disk change while the app runs
};

// Creates the context; `state` must outlive it.
WebKitWebContext* createWebContext(SchemeState& state);

}  // namespace vellam::gtk
