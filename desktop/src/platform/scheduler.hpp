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
  virtual void post_to_ui(std::function<void()> task) = 0;
  // Runs `task` on the window event loop once `delay` has passed.
  virtual void post_to_ui_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
  // Runs `task` on a worker thread.
  virtual void run_in_pool(std::function<void()> task) = 0;
};

}  // namespace vellam
