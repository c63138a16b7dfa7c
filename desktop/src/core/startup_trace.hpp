#pragma once
// Start-up timing for the launch benchmark: with VELLAM_TRACE_STARTUP=1 the host prints
// "boot-ready-ms=<ms since process start>" to stderr once, when the main page reports ready.
#include <atomic>
#include <functional>
#include <string>

namespace vellam {

class StartupTrace {
 public:
  StartupTrace(bool enabled, std::function<long long()> uptimeMs) : enabled_(enabled), uptimeMs_(std::move(uptimeMs)) {}

  // The line to print for the first boot-ready report of the main window, else empty.
  std::string bootReady(const std::string& label, const std::string& mainLabel) {
    if (!enabled_ || label != mainLabel || reported_.exchange(true)) return {};
    return "boot-ready-ms=" + std::to_string(uptimeMs_());
  }

 private:
  bool enabled_;
  std::function<long long()> uptimeMs_;
  std::atomic<bool> reported_{false};
};

}  // namespace vellam
