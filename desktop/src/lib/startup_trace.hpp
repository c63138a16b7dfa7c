#pragma once
// Start-up timing for the launch benchmark: with VELLAM_TRACE_STARTUP=1 the host prints
// "boot-ready-ms=<ms since process start>" to stderr once, when the main page reports ready.
#include <atomic>
#include <functional>
#include <string>

namespace vellam {

class StartupTrace {
 public:
  StartupTrace(bool enabled, std::function<long long()> uptime_ms)
      : enabled_(enabled), uptime_ms_(std::move(uptime_ms)) {}

  // The line to print for the first boot-ready report of the main window, else empty.
  std::string boot_ready(const std::string& label, const std::string& main_label) {
    if (!enabled_ || label != main_label || reported_.exchange(true)) return {};
    return "boot-ready-ms=" + std::to_string(uptime_ms_());
  }

 private:
  bool enabled_;
  std::function<long long()> uptime_ms_;
  std::atomic<bool> reported_{false};
};

}  // namespace vellam
