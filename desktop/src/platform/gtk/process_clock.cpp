/*
 * Computes how long this process has run by reading its start tick from /proc and subtracting it
 * from the boot-time clock.
 */
#include "platform/gtk/process_clock.hpp"

#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace vellam::gtk {

long long processUptimeMs() {
  // Field 22 of /proc/self/stat: start time in clock ticks after boot.
  std::ifstream in("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');  // the command name may hold spaces
  if (close == std::string::npos) return -1;
  // Skipping two characters passes the ')' and the space after it, so the first token read is
  // field 3.
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  // The loop body is empty: each read advances one field, so after field 22 `field` holds the
  // start time.
  for (int i = 3; i <= 22 && fields >> field; ++i) {
  }
  long long ticks = 0;
  try {
    ticks = std::stoll(field);
  } catch (const std::exception&) {
    return -1;
  }
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  // Example: 250000 ticks at 100 ticks per second gives 2,500,000 ms after boot.
  const long long startMs = ticks * 1000 / sysconf(_SC_CLK_TCK);
  const long long nowMs = static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
  return nowMs - startMs;
}

}  // namespace vellam::gtk
