#pragma once
// The host's only managed state: one lock around the snapshot of a running retreat.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vellam::retreat {

struct RetreatSnapshot {
  std::string window_label;                // the window made full screen, restored at the end
  std::vector<std::string> shield_labels;  // shield windows created
  bool was_maximized = false;
  bool was_fullscreen = false;
  bool was_always_on_top = false;
};

struct RetreatState {
  std::mutex mutex;
  std::optional<RetreatSnapshot> snapshot;  // present while a retreat runs
};

}  // namespace vellam::retreat
