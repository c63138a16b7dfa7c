/*
 * Reads the wall clock as milliseconds since the Unix epoch and formats such a value as a UTC ISO
 * 8601 timestamp with milliseconds.
 */
#include "common/time.hpp"

#include <chrono>
#include <ctime>

namespace vellam {

int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string isoTime(int64_t epochMs) {
  // The value splits into whole seconds and a remainder: 1500 gives 1 second and ".500".
  const std::time_t secs = static_cast<std::time_t>(epochMs / 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(epochMs % 1000));
  return buf;
}

}  // namespace vellam
