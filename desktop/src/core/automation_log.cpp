/*
 * Appends one line per host event to a file opened for appending. `write` flattens newlines so
 * each event stays on one line, and a mutex serializes concurrent callers.
 */
#include "core/automation_log.hpp"

namespace vellam {

bool AutomationLog::open(const std::string& path) {
  if (path.empty()) return true;
  out_.open(path, std::ios::app);
  return out_.is_open();
}

void AutomationLog::write(std::string_view kind, std::string_view label, std::string_view text) {
  if (!enabled()) return;
  std::string line;
  line.reserve(kind.size() + label.size() + text.size() + 3);
  line.append(kind).append(" ").append(label).append(" ");
  for (char c : text) line += (c == '\n' || c == '\r') ? ' ' : c;
  std::lock_guard lock(mutex_);
  out_ << line << '\n';
  out_.flush();
}

}  // namespace vellam
