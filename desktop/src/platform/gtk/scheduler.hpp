#pragma once
// Scheduler on the GTK main loop plus a worker pool, with a synchronous call onto the loop for
// workers that need an answer from the window system.
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "lib/thread_pool.hpp"
#include "platform/scheduler.hpp"

namespace vellam::gtk {

class GtkScheduler final : public Scheduler {
 public:
  explicit GtkScheduler(unsigned workers);  // must be created on the GTK main thread
  ~GtkScheduler() override;

  void post_to_ui(std::function<void()> task) override;
  void post_to_ui_after(std::chrono::milliseconds delay, std::function<void()> task) override;
  void run_in_pool(std::function<void()> task) override;

  bool on_ui_thread() const { return std::this_thread::get_id() == ui_thread_; }

  // Runs `fn` on the main loop and waits for its result (directly when already there).
  // nullopt when the main loop has stopped before answering.
  template <typename T>
  std::optional<T> call_on_ui(std::function<T()> fn) {
    if (on_ui_thread()) return fn();
    if (stopped_) return std::nullopt;
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    post_to_ui([promise, fn = std::move(fn)] { promise->set_value(fn()); });
    while (future.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
      if (stopped_) return std::nullopt;
    }
    return future.get();
  }

  // Called once the main loop has ended: waiting callers give up, the pool drains and stops.
  void shut_down();

 private:
  std::thread::id ui_thread_;
  std::atomic<bool> stopped_{false};
  std::unique_ptr<ThreadPool> pool_;
};

}  // namespace vellam::gtk
