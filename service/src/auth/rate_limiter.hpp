#pragma once
// Rate limits as windows anchored at their first event: a rule "N per W seconds"
// allows N events from the first one until W seconds after it. The counters
// live in the database (shared by every service instance); the decisions here
// are pure.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/settings.hpp"

namespace vellam {

struct RateCounter {
  int64_t windowStartMs = 0;
  int64_t hits = 0;
};

struct RateDecision {
  bool allowed = true;
  int64_t retryAfterSeconds = 0;  // > 0 when not allowed
};

// After recording an event in `counter` (hits includes it).
RateDecision decideAfterHit(const RateRule& rule, const RateCounter& counter, int64_t nowMs);
// Before an attempt that only counts when it fails (no event recorded yet).
RateDecision decideBeforeAttempt(const RateRule& rule, const RateCounter& counter, int64_t nowMs);

// Bucket names never hold the raw identifier.
std::string rateBucket(std::string_view scope, std::string_view identifier);

}  // namespace vellam
