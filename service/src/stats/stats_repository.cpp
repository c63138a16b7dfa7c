/*
 * Keeps one character count per user, device and day, and answers per-day totals summed across
 * devices. Day values are compared as strings, so they must sort lexically in date order.
 */
#include "stats/stats_repository.hpp"

namespace vellam {

void StatsRepository::report(int64_t userId, const std::string& deviceKey, const std::string& day, int64_t chars,
                             int64_t now) {
  auto c = pool_.lease();
  // The last report for the same user, day and device replaces the earlier count rather than
  // adding to it: device A reporting 300 and then 500, plus device B reporting 200, gives a
  // dayTotal of 700.
  c->query(
      "INSERT INTO writing_counts (user_id, device_key, day, chars, updated_at) VALUES ($1, $2, $3, $4, $5) "
      "ON CONFLICT (user_id, day, device_key) DO UPDATE SET chars = excluded.chars, updated_at = excluded.updated_at",
      {userId, deviceKey, day, chars, now});
}

int64_t StatsRepository::dayTotal(int64_t userId, const std::string& day) {
  auto c = pool_.lease();
  // COALESCE makes a day with no rows return 0 instead of NULL.
  return c->query("SELECT COALESCE(SUM(chars), 0) FROM writing_counts WHERE user_id = $1 AND day = $2", {userId, day})
      .front()
      .i64(0);
}

std::vector<std::pair<std::string, int64_t>> StatsRepository::history(int64_t userId, const std::string& fromDay) {
  auto c = pool_.lease();
  std::vector<std::pair<std::string, int64_t>> out;
  // Covers fromDay inclusive, one summed row per day in ascending order; days with no rows are
  // absent.
  for (const auto& r : c->query(
           "SELECT day, SUM(chars) FROM writing_counts WHERE user_id = $1 AND day >= $2 GROUP BY day ORDER BY day",
           {userId, fromDay}))
    out.emplace_back(r.str(0), r.i64(1));
  return out;
}

void StatsRepository::purgeBefore(const std::string& day) {
  auto c = pool_.lease();
  // Strictly earlier days only; the given day is kept.
  c->query("DELETE FROM writing_counts WHERE day < $1", {day});
}

}  // namespace vellam
