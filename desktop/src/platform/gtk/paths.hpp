#pragma once
#include "lib/app_config.hpp"
#include "platform/paths.hpp"

namespace vellam::gtk {

// Folders from the XDG base directories (XDG_DATA_HOME, XDG_CACHE_HOME, else under HOME).
AppPaths user_paths(const AppConfig& config);

// Milliseconds since this process was started by the kernel.
long long process_uptime_ms();

}  // namespace vellam::gtk
