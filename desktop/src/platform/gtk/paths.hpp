#pragma once
#include "core/app_config.hpp"
#include "platform/paths.hpp"

namespace vellam::gtk {

// Folders from the XDG base directories (XDG_DATA_HOME, XDG_CACHE_HOME, else under HOME).
AppPaths userPaths(const AppConfig& config);

}  // namespace vellam::gtk
