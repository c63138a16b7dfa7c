/*
 * Converts between epoch milliseconds and writing-day keys. writingDayKey shifts an instant by
 * four hours and floors it to a day count. writingDayStart parses a key and undoes the same shift,
 * so the key of a day's start maps back to that start.
 */
#include "stats/writing_day.hpp"

#include <chrono>
#include <cstdio>

namespace vellam {
namespace {

// 04:00 at UTC+8 is 20:00 UTC of the day before: shifting by four hours makes
// the writing day the UTC calendar date.
constexpr int64_t kShiftMs = 4LL * 3600 * 1000;
constexpr int64_t kDayMs = 24LL * 3600 * 1000;

// Rounds toward negative infinity, so -1 ms gives day -1, not the 0 that plain division would
// give.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

std::string writingDayKey(int64_t epochMs) {
  using namespace std::chrono;
  const sys_days day{days{floorDiv(epochMs + kShiftMs, kDayMs)}};
  const year_month_day ymd{day};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return buf;
}

std::optional<int64_t> writingDayStart(std::string_view key) {
  using namespace std::chrono;
  if (key.size() != 10 || key[4] != '-' || key[7] != '-') return std::nullopt;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (key[i] < '0' || key[i] > '9') return std::nullopt;
  const auto num = [&](size_t at, size_t n) {
    int v = 0;
    for (size_t i = at; i < at + n; ++i) v = v * 10 + (key[i] - '0');
    return v;
  };
  const year_month_day ymd{year{num(0, 4)}, month{static_cast<unsigned>(num(5, 2))}, day{static_cast<unsigned>(num(8, 2))}};
  // Rejects impossible dates, such as month 13 or a 31st in a 30-day month.
  if (!ymd.ok()) return std::nullopt;
  // For example, day index 1 starts at 86,400,000 - 14,400,000 = 72,000,000 ms.
  return static_cast<int64_t>(sys_days{ymd}.time_since_epoch().count()) * kDayMs - kShiftMs;
}

}  // namespace vellam
