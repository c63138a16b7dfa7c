#pragma once
// Start-up timing for the launch benchmark. With VELLAM_TRACE_STARTUP=1 the host prints
// "boot-ready-ms=<ms since process start>" to stderr once, when the main page reports ready, and
// a breakdown of the launch as "startup-mark <name>=<ms since process start>" lines: the host's
// milestones as they happen, the page's own marks (read from the page once it is ready), then
// "startup-trace-end".
#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <set>
#include <string>

namespace vellam {

class StartupTrace {
 public:
  StartupTrace(bool enabled, std::function<long long()> uptimeMs) : enabled_(enabled), uptimeMs_(std::move(uptimeMs)) {}

  bool enabled() const { return enabled_; }

  // The line to print for the first boot-ready report of the main window, else empty. That first
  // report also runs the hook that reads the page's marks.
  std::string bootReady(const std::string& label, const std::string& mainLabel) {
    if (!enabled_ || label != mainLabel || reported_.exchange(true)) return {};
    const long long ms = uptimeMs_();
    if (onMainReady_) onMainReady_(ms);
    return "boot-ready-ms=" + std::to_string(ms);
  }

  // Runs once, on the main window's first boot-ready report (from the thread that reports it),
  // with the report's time.
  void setOnMainReady(std::function<void(long long ms)> hook) { onMainReady_ = std::move(hook); }

  // The line for a host milestone reached now; empty when tracing is off or `name` was marked.
  std::string mark(const std::string& name) { return enabled_ ? markAt(name, uptimeMs_()) : std::string(); }

  // The line for a milestone measured elsewhere, in ms since process start; once per name.
  std::string markAt(const std::string& name, long long ms) {
    if (!enabled_) return {};
    std::lock_guard lock(mutex_);
    if (!marked_.insert(name).second) return {};
    return "startup-mark " + name + "=" + std::to_string(ms);
  }

  // A page mark stamped on the wall clock (ms since the epoch), given the wall clock now.
  std::string markFromWallClock(const std::string& name, double stampEpochMs, double nowEpochMs) {
    if (!enabled_) return {};
    const double processStartEpochMs = nowEpochMs - static_cast<double>(uptimeMs_());
    return markAt(name, std::llround(stampEpochMs - processStartEpochMs));
  }

 private:
  bool enabled_;
  std::function<long long()> uptimeMs_;
  std::function<void(long long)> onMainReady_;
  std::atomic<bool> reported_{false};
  std::mutex mutex_;
  std::set<std::string> marked_;
};

}  // namespace vellam
