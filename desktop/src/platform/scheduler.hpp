#pragma once
// Where host work runs: the single window event loop (every window change) and a small worker
// pool (commands, system dialogs). Safe to call from any thread.
#include <chrono>
#include <functional>

namespace vellam {

class Scheduler {
 public:
  virtual ~Scheduler() = default;
  // Runs `task` on the window event loop, in posting order.
  virtual void postToUi(std::function<void()> task) = 0;
  // Runs `task` on the window event loop once `delay` has passed.
  virtual void postToUiAfter(std::chrono::milliseconds delay, std::function<void()> task) = 0;
  // Runs `task` on a worker thread.
  virtual void runInPool(std::function<void()> task) = 0;
};

}  // namespace vellam
