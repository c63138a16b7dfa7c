#pragma once
// The host's only managed state: one lock around the snapshot of a running retreat.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vellam::retreat {

struct RetreatSnapshot {
  std::string windowLabel;                // the window made full screen, restored at the end
  std::vector<std::string> shieldLabels;  // shield windows created
  bool wasMaximized = false;
  bool wasFullscreen = false;
  bool wasAlwaysOnTop = false;
};

struct RetreatState {
  std::mutex mutex;
  std::optional<RetreatSnapshot> snapshot;  // present while a retreat runs
};

}  // namespace vellam::retreat
