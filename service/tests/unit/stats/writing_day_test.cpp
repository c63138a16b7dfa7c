/*
 * Checks that writingDayKey maps epoch milliseconds to a Beijing writing day that turns at 04:00,
 * and that writingDayStart maps a key back to that 04:00 instant or gives nothing for a malformed
 * key.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "stats/writing_day.hpp"

using namespace vellam;

namespace {

// Epoch milliseconds of a Beijing wall-clock time (UTC+8).
int64_t beijing(int y, unsigned m, unsigned d, int hh, int mm) {
  using namespace std::chrono;
  const sys_days date{year{y} / month{m} / day{d}};
  // Subtracting 8 hours turns Beijing wall-clock into UTC, so 2026-03-07 03:00 becomes 2026-03-06
  // 19:00 UTC.
  return (duration_cast<milliseconds>(date.time_since_epoch()) + hours(hh - 8) + minutes(mm)).count();
}

}  // namespace

TEST(WritingDay, TurnsAtFourInTheMorningInBeijing) {
  const struct {
    int64_t at;
    const char* key;
  } cases[] = {
      {beijing(2026, 3, 7, 3, 59), "2026-03-06"},
      {beijing(2026, 3, 7, 4, 1), "2026-03-07"},
      {beijing(2026, 3, 7, 23, 0), "2026-03-07"},
      {beijing(2026, 3, 8, 1, 0), "2026-03-07"},
      {beijing(2026, 1, 1, 2, 0), "2025-12-31"},  // across a year
      {beijing(2024, 3, 1, 3, 0), "2024-02-29"},  // into a leap day
  };
  for (const auto& c : cases) EXPECT_EQ(writingDayKey(c.at), c.key) << c.at;
}

TEST(WritingDay, StartOfAKeyAndMalformedKeys) {
  EXPECT_EQ(writingDayStart("2026-03-07"), beijing(2026, 3, 7, 4, 0));
  EXPECT_EQ(writingDayKey(*writingDayStart("2026-03-07")), "2026-03-07");
  // One millisecond before 04:00 still belongs to the previous day, so each day's start instant is
  // its own first moment.
  EXPECT_EQ(writingDayKey(*writingDayStart("2026-03-07") - 1), "2026-03-06");
  // Unpadded months, impossible dates, missing dashes, full-width digits and the empty string must
  // all be rejected.
  for (const char* bad : {"2026-3-07", "2026-02-30", "2026-13-01", "20260307", "２０２６-03-07", ""})
    EXPECT_FALSE(writingDayStart(bad).has_value()) << bad;
}
