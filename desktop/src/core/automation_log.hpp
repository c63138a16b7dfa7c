#pragma once
// An optional line log of what the host did for the pages (commands, refusals, page titles,
// refused navigations), written only when the developer option --automation-log is given.
// Used by the integration tests; it never records arguments or the window secrets.
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>

namespace vellam {

class AutomationLog {
 public:
  AutomationLog() = default;  // disabled
  // Opens `path` for appending; an empty path leaves the log disabled.
  bool open(const std::string& path);
  bool enabled() const { return out_.is_open(); }

  // Writes "<kind> <label> <text>" as one line (newlines in text become spaces).
  void write(std::string_view kind, std::string_view label, std::string_view text);

 private:
  std::mutex mutex_;
  std::ofstream out_;
};

}  // namespace vellam
