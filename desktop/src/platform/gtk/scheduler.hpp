#pragma once
// Scheduler on the GTK main loop plus a worker pool, with a synchronous call onto the loop for
// workers that need an answer from the window system.
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "core/thread_pool.hpp"
#include "platform/scheduler.hpp"

namespace vellam::gtk {

class GtkScheduler final : public Scheduler {
 public:
  explicit GtkScheduler(unsigned workers);  // must be created on the GTK main thread
  ~GtkScheduler() override;

  void postToUi(std::function<void()> task) override;
  void postToUiAfter(std::chrono::milliseconds delay, std::function<void()> task) override;
  void runInPool(std::function<void()> task) override;

  bool onUiThread() const { return std::this_thread::get_id() == uiThread_; }

  // Runs `fn` on the main loop and waits for its result (directly when already there).
  // nullopt when the main loop has stopped before answering.
  template <typename T>
  std::optional<T> callOnUi(std::function<T()> fn) {
    if (onUiThread()) return fn();
    if (stopped_) return std::nullopt;
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    postToUi([promise, fn = std::move(fn)] { promise->set_value(fn()); });
    while (future.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
      if (stopped_) return std::nullopt;
    }
    return future.get();
  }

  // Called once the main loop has ended: waiting callers give up, the pool drains and stops.
  void shutDown();

 private:
  std::thread::id uiThread_;
  std::atomic<bool> stopped_{false};
  std::unique_ptr<ThreadPool> pool_;
};

}  // namespace vellam::gtk
