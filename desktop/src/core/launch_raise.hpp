#pragma once
// The main window's brief keep-above at launch. Whatever takes over keep-above while it is still
// on (a retreat) ends it early with `take`, so that the window's own state is recorded without it
// and the release at the end of the raise does not undo the newcomer's keep-above.
#include <atomic>

namespace vellam {

class LaunchRaise {
 public:
  void start() { active_.store(true); }
  // True exactly once while the raise is on; afterwards the raise is over.
  bool take() { return active_.exchange(false); }

 private:
  std::atomic<bool> active_{false};
};

}  // namespace vellam
