/*
 * Checks how request metadata is read from headers and how a request target is split into a
 * decoded path and query. A helper feeds headers from a map and fixes the peer address at
 * 10.0.0.9.
 */
#include <gtest/gtest.h>

#include <map>

#include "http/request_context.hpp"

using namespace vellam;

namespace {

// A header that is missing comes back as an empty string, which is how readRequestContext sees an
// absent header.
RequestContext read(const std::map<std::string, std::string>& headers, bool trustForwardedFor = false) {
  return readRequestContext(
      [&headers](const char* name) {
        const auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
      },
      "10.0.0.9", trustForwardedFor);
}

}  // namespace

TEST(RequestContext, ReadsDeviceAndBearerFromHeaders) {
  // With no headers, the device key and bearer are empty, the channel defaults to "web", and the
  // IP is the peer address.
  const auto bare = read({});
  EXPECT_EQ(bare.device.key, "");
  EXPECT_EQ(bare.device.channel, "web");
  EXPECT_EQ(bare.device.ip, "10.0.0.9");
  EXPECT_EQ(bare.bearer, "");

  // Values are trimmed, a control byte in the User-Agent becomes a space, and the extra spaces
  // after "Bearer" are dropped from the token.
  const auto desktop = read({{"X-Device-Id", "  dev-1 "},
                             {"X-App-Channel", "desktop"},
                             {"User-Agent", "栖文\x01桌面"},
                             {"Authorization", "Bearer  tok123 "}});
  EXPECT_EQ(desktop.device.key, "dev-1");
  EXPECT_EQ(desktop.device.channel, "desktop");
  EXPECT_EQ(desktop.device.userAgent, "栖文 桌面");
  EXPECT_EQ(desktop.bearer, "tok123");

  const struct {
    const char* channel;
    const char* authorization;
    const char* bearer;
  } cases[] = {{"Desktop", "Basic abc", ""}, {"mobile", "Bearer ", ""}, {"", "bearer abc", ""}};
  for (const auto& c : cases) {
    const auto ctx = read({{"X-App-Channel", c.channel}, {"Authorization", c.authorization}});
    EXPECT_EQ(ctx.device.channel, "web") << c.channel;
    EXPECT_EQ(ctx.bearer, c.bearer) << c.authorization;
  }

  // A 300-character device id is cut to 128 characters.
  EXPECT_EQ(read({{"X-Device-Id", std::string(300, 'd')}}).device.key.size(), 128u);
}

TEST(RequestContext, ForwardedForCountsOnlyBehindATrustedProxy) {
  const std::map<std::string, std::string> headers = {{"X-Forwarded-For", " 203.0.113.5 , 10.0.0.1"}};
  EXPECT_EQ(read(headers, false).device.ip, "10.0.0.9");
  // X-Forwarded-For is read only when trusted, and then its first entry is taken with spaces
  // trimmed.
  EXPECT_EQ(read(headers, true).device.ip, "203.0.113.5");
  // A trusted proxy setting with no X-Forwarded-For header still falls back to the peer address.
  EXPECT_EQ(read({}, true).device.ip, "10.0.0.9");
}

// The path is percent-decoded; in the query '+' becomes a space, a bare key gets an empty value,
// and an empty pair between && is skipped.
TEST(RequestContext, SplitsTheTargetIntoDecodedPathAndQuery) {
  const struct {
    const char* target;
    const char* path;
    std::map<std::string, std::string> query;
  } cases[] = {
      {"/api/v1/a", "/api/v1/a", {}},
      {"/api/v1/items/%E5%B0%81%E9%9D%A2?x=1", "/api/v1/items/封面", {{"x", "1"}}},
      {"/q?category=%E8%BF%9C%E6%96%B9&a+b=c+d&flag&&a+b=second", "/q",
       {{"category", "远方"}, {"a b", "c d"}, {"flag", ""}}},
      {"/odd%2?bad=%zz%4", "/odd%2", {{"bad", "%zz%4"}}},
      {"/plus+stays?", "/plus+stays", {}},
  };
  for (const auto& c : cases) {
    const auto t = splitTarget(c.target);
    EXPECT_EQ(t.path, c.path) << c.target;
    EXPECT_EQ(t.query, c.query) << c.target;
  }
}
