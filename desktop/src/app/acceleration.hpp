// How the web view composites, chosen by what the machine really has. WebKit's accelerated
// compositing needs a GPU render node; without one it falls back to software GL, whose first frame
// comes a second or more late (longer on a first start). Then compositing is switched off, which
// draws the page sooner. A WEBKIT_DISABLE_COMPOSITING_MODE already in the environment is kept, so
// the choice can always be forced either way.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vellam::app {

// A render node (renderD*) under `driDir` that this user may open.
inline bool hasGpuRenderNode(const std::filesystem::path& driDir = "/dev/dri") {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(driDir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("renderD", 0) == 0 && ::access(it->path().c_str(), R_OK | W_OK) == 0) return true;
  }
  return false;
}

// Sets the compositing policy for this process; call before GTK and WebKit start.
// Returns whether compositing is off.
inline bool chooseAccelerationPolicy(const std::filesystem::path& driDir = "/dev/dri") {
  if (const char* forced = std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE"))
    return std::string(forced) != "" && std::string(forced) != "0";
  if (hasGpuRenderNode(driDir)) return false;
  ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
  return true;
}

}  // namespace vellam::app
