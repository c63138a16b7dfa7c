/*
 * Tests the pure rate-limit decisions over a counter window and the naming of rate buckets; rules
 * are a limit and a window in seconds, times are milliseconds.
 */
#include <gtest/gtest.h>

#include "auth/rate_limiter.hpp"

using namespace vellam;

TEST(RateLimiter, AfterHitAllowsUpToTheLimitWithinTheWindow) {
  const RateRule rule{3, 60};
  const int64_t start = 1'000'000;
  EXPECT_TRUE(decideAfterHit(rule, {start, 3}, start + 1000).allowed);
  const auto over = decideAfterHit(rule, {start, 4}, start + 15'500);
  EXPECT_FALSE(over.allowed);
  // 60 s window, 15.5 s gone: 44.5 s left, rounded up to 45.
  EXPECT_EQ(over.retryAfterSeconds, 45);  // rounded up
  EXPECT_TRUE(decideAfterHit(rule, {start, 4}, start + 60'000).allowed);  // window over
  // One millisecond left still reports a one-second wait.
  EXPECT_EQ(decideAfterHit(rule, {start, 9}, start + 59'999).retryAfterSeconds, 1);
}

TEST(RateLimiter, BeforeAttemptBlocksOnceTheFailuresReachTheLimit) {
  const RateRule rule{5, 900};
  const int64_t start = 5'000'000;
  EXPECT_TRUE(decideBeforeAttempt(rule, {}, start).allowed);
  // Counts failures already recorded: 4 of 5 still allows, reaching 5 blocks.
  EXPECT_TRUE(decideBeforeAttempt(rule, {start, 4}, start + 10).allowed);
  const auto blocked = decideBeforeAttempt(rule, {start, 5}, start + 100'000);
  EXPECT_FALSE(blocked.allowed);
  // 900 s window, 100 s gone: 800 s to wait.
  EXPECT_EQ(blocked.retryAfterSeconds, 800);
  EXPECT_TRUE(decideBeforeAttempt(rule, {start, 5}, start + 900'000).allowed);
}

TEST(RateLimiter, BucketsDoNotHoldTheIdentifier) {
  const auto b = rateBucket("send.target", "writer@example.com");
  EXPECT_EQ(b.rfind("send.target:", 0), 0u);
  // The raw identifier never appears in the bucket key.
  EXPECT_EQ(b.find("writer"), std::string::npos);
  EXPECT_NE(b, rateBucket("send.address", "writer@example.com"));
}
