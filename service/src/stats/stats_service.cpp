/*
 * Serves the writing-statistics endpoints. writeSync checks and stores one device's count for a
 * writing day, and taskState reads a chosen span of history. Both end in figures, which asks the
 * repository for each day's summed total and picks out today's. Every handler authenticates first
 * and returns that error before it looks at the request. Days are named by writingDayKey, so dates
 * follow the writing-day clock rather than the machine's zone.
 */
#include "stats/stats_service.hpp"

#include <charconv>

#include "common/time.hpp"
#include "stats/writing_day.hpp"

namespace vellam {
namespace {

constexpr int64_t kDayMs = 24LL * 3600 * 1000;
// Upper bound for one report; it also keeps the double-to-integer cast below in range.
constexpr int64_t kMaxDailyChars = 10'000'000;
constexpr int kDefaultHistoryDays = 30;
constexpr int kMaxHistoryDays = 90;

ApiError badCount() { return apiError(400, "invalid_count", "码字数不正确"); }

}  // namespace

nlohmann::json StatsService::figures(int64_t userId, int64_t now, int days) {
  const std::string today = writingDayKey(now);
  nlohmann::json history = nlohmann::json::array();
  int64_t todayTotal = 0;
  // Starting days-1 days back gives a span of exactly `days` keys that ends with today. With 30,
  // the span is today and the 29 writing days before it.
  for (const auto& [day, chars] : repo_.history(userId, writingDayKey(now - (days - 1) * kDayMs))) {
    history.push_back({{"key", day}, {"chars", chars}});
    // todayTotal stays 0 when the history holds no row for today.
    if (day == today) todayTotal = chars;
  }
  return {{"ok", true}, {"day", today}, {"dailyNetChars", todayTotal}, {"writeHistory", std::move(history)}};
}

Reply StatsService::writeSync(const RequestContext& ctx) {
  auto s = accounts_.authenticate(ctx);
  if (!s) return Reply::fail(s.error());
  const auto typed = ctx.body.find("typedChars");
  if (typed == ctx.body.end() || !typed->is_number()) return Reply::fail(badCount());
  const double value = typed->get<double>();
  // The comparison is negated so that NaN is refused too. Fractional counts are then truncated, so
  // 12.9 becomes 12.
  if (!(value >= 0) || value > static_cast<double>(kMaxDailyChars)) return Reply::fail(badCount());
  const int64_t chars = static_cast<int64_t>(value);

  const int64_t now = nowMs();
  std::string day = writingDayKey(now);
  if (auto d = ctx.body.find("day"); d != ctx.body.end() && !d->is_null()) {
    // A report may name the day it counted (the one just ended, say); a day
    // outside the last two or ahead of tomorrow comes from a wrong clock.
    const auto start = d->is_string() ? writingDayStart(d->get<std::string>()) : std::nullopt;
    if (!start || *start > now + kDayMs || *start < now - 2 * kDayMs)
      return Reply::fail(apiError(400, "invalid_day", "码字日期不正确"));
    day = d->get<std::string>();
  }
  // Requests without a device key all share the one slot "-", so their reports replace each other.
  const std::string device = ctx.device.key.empty() ? "-" : ctx.device.key;
  repo_.report(s->user.id, device, day, chars, now);
  // The reply carries the account-wide figures, summed across devices, plus this device's own
  // count.
  auto body = figures(s->user.id, now, kDefaultHistoryDays);
  body["deviceChars"] = chars;
  return Reply::ok(std::move(body));
}

Reply StatsService::taskState(const RequestContext& ctx) {
  auto s = accounts_.authenticate(ctx);
  if (!s) return Reply::fail(s.error());
  int days = kDefaultHistoryDays;
  // An absent or empty historyDays keeps the default of 30.
  if (auto it = ctx.query.find("historyDays"); it != ctx.query.end() && !it->second.empty()) {
    const auto& t = it->second;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), days);
    // The whole string must parse. "7d" fails because p stops before 'd', and "0" or "91" fail the
    // range check.
    if (ec != std::errc() || p != t.data() + t.size() || days < 1 || days > kMaxHistoryDays)
      return Reply::fail(apiError(400, "invalid_history_days", "统计天数须为 1 到 90"));
  }
  return Reply::ok(figures(s->user.id, nowMs(), days));
}

}  // namespace vellam
