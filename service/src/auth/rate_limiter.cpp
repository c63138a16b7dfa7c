/*
 * Makes pure decisions for windows anchored at their first event, and names counter buckets.
 * decideAfterHit judges a counter that already includes the event, and decideBeforeAttempt one
 * that does not yet, hence <= in one and < in the other.
 */
#include "auth/rate_limiter.hpp"

#include <algorithm>

#include "auth/crypto.hpp"

namespace vellam {
namespace {

int64_t secondsLeft(const RateRule& rule, const RateCounter& c, int64_t nowMs) {
  const int64_t endMs = c.windowStartMs + rule.windowSeconds * 1000;
  // Rounds up and never returns less than 1: 1,001 ms left gives 2 s.
  return std::max<int64_t>(1, (endMs - nowMs + 999) / 1000);
}

bool windowOpen(const RateRule& rule, const RateCounter& c, int64_t nowMs) {
  return nowMs < c.windowStartMs + rule.windowSeconds * 1000;
}

}  // namespace

RateDecision decideAfterHit(const RateRule& rule, const RateCounter& counter, int64_t nowMs) {
  // A counter whose window has passed is allowed whatever its hits. With a limit of 3, the third
  // recorded hit passes and the fourth is refused.
  if (counter.hits <= rule.limit || !windowOpen(rule, counter, nowMs)) return {};
  return {false, secondsLeft(rule, counter, nowMs)};
}

RateDecision decideBeforeAttempt(const RateRule& rule, const RateCounter& counter, int64_t nowMs) {
  if (counter.hits < rule.limit || !windowOpen(rule, counter, nowMs)) return {};
  return {false, secondsLeft(rule, counter, nowMs)};
}

std::string rateBucket(std::string_view scope, std::string_view identifier) {
  // Keeps the scope plus 32 hex characters (128 bits) of the identifier's SHA-256.
  return std::string(scope) + ":" + crypto::sha256Hex(identifier).substr(0, 32);
}

}  // namespace vellam
