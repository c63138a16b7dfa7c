/*
 * Checks the JSON error envelope, the framework's built-in errors, strict object parsing of
 * request bodies, bounded string fields and the CORS origin policy. Each test builds values
 * directly and compares fields, with no server involved.
 */
#include <gtest/gtest.h>

#include "http/cors.hpp"
#include "http/json_body.hpp"
#include "http/reply.hpp"

using namespace vellam;

// The same text is expected under both "error" and "message", and retryAfter is written as
// "retry_after".
TEST(Envelope, ErrorCarriesChineseTextCodeAndOptionalFields) {
  ApiError e = apiError(429, "send_throttled", "验证码发送过于频繁", "稍后再试");
  e.retryAfter = 45;
  const auto j = e.toJson();
  EXPECT_EQ(j["error"], "验证码发送过于频繁");
  EXPECT_EQ(j["message"], "验证码发送过于频繁");
  EXPECT_EQ(j["code"], "send_throttled");
  EXPECT_EQ(j["hint"], "稍后再试");
  EXPECT_EQ(j["retry_after"], 45);

  // Without a hint or a retryAfter value, those keys are left out entirely rather than sent as
  // null.
  const auto plain = apiError(401, "unauthorized", "请先登入").toJson();
  EXPECT_FALSE(plain.contains("hint"));
  EXPECT_FALSE(plain.contains("retry_after"));
}

// Each status has its own code except 502, which shares internal_error with 500; every error must
// carry non-empty text.
TEST(Envelope, FrameworkErrorsHaveCodesAndTheBodyLimitHint) {
  const struct {
    int status;
    const char* code;
  } cases[] = {{400, "bad_request"}, {404, "not_found"}, {405, "method_not_allowed"},
               {413, "payload_too_large"}, {500, "internal_error"}, {502, "internal_error"}};
  for (const auto& c : cases) {
    const auto e = frameworkError(c.status, 64 * 1024);
    EXPECT_EQ(e.status, c.status);
    EXPECT_EQ(e.code, c.code) << c.status;
    EXPECT_FALSE(e.error.empty());
  }
  // The hint states the limit in KB: 64 * 1024 bytes gives "64 KB".
  EXPECT_EQ(frameworkError(413, 64 * 1024).hint, "请求体不能超过 64 KB");
}

TEST(JsonBody, ParsesObjectsAndRejectsEverythingElse) {
  // An empty or whitespace-only body counts as an empty object, not as invalid JSON.
  EXPECT_TRUE(parseJsonObject("").ok());
  EXPECT_TRUE(parseJsonObject("  \n").ok());
  EXPECT_EQ(parseJsonObject(R"({"a":1})").value()["a"], 1);
  EXPECT_EQ(parseJsonObject("{\"a\":").error().code, "invalid_json");
  // Valid JSON that is not an object is reported as invalid_body, which keeps it apart from syntax
  // errors.
  EXPECT_EQ(parseJsonObject("[1,2]").error().code, "invalid_body");
  EXPECT_EQ(parseJsonObject("\"text\"").error().code, "invalid_body");
  // Ten thousand nested brackets are refused as invalid_json, so depth is limited before parsing
  // can recurse that far.
  EXPECT_EQ(parseJsonObject(std::string(10000, '[')).error().code, "invalid_json");
  // Brackets inside strings do not count as nesting.
  EXPECT_TRUE(parseJsonObject("{\"a\":\"" + std::string(100, '[') + "\"}").ok());
}

// A missing key and a null value both give an empty string; a number under a string key gives the
// label wrapped in 「」 with a format message.
TEST(JsonBody, StringFieldsAreTypedAndBounded) {
  const auto obj = nlohmann::json::parse(R"({"s":"值","n":5,"z":null,"long":"xxxxxxxxxx"})");
  EXPECT_EQ(stringField(obj, "s", "S").value(), "值");
  EXPECT_EQ(stringField(obj, "missing", "M").value(), "");
  EXPECT_EQ(stringField(obj, "z", "Z").value(), "");
  EXPECT_EQ(stringField(obj, "n", "数字").error().error, "「数字」格式不正确");
  // "xxxxxxxxxx" is 10 characters, over the max of 5 passed here, so the too-long message is
  // returned.
  EXPECT_EQ(stringField(obj, "long", "长", 5).error().error, "「长」过长");
}

TEST(Cors, AllowsTheDesktopOriginAndConfiguredOnesOnly) {
  // The configured origin has a trailing slash but still matches the origin without one, and the
  // empty entry must not make an empty Origin acceptable.
  CorsPolicy cors({"https://write.example.com/", ""});
  EXPECT_TRUE(cors.allows("vellam://app"));
  EXPECT_TRUE(cors.allows("https://write.example.com"));
  EXPECT_FALSE(cors.allows("https://evil.example.com"));
  EXPECT_FALSE(cors.allows(""));
  // A refused origin gets no CORS headers at all, and an allowed one gets its own origin echoed
  // back as the first header.
  EXPECT_TRUE(cors.replyHeaders("https://evil.example.com").empty());
  const auto h = cors.replyHeaders("vellam://app");
  ASSERT_FALSE(h.empty());
  EXPECT_EQ(h.front().second, "vellam://app");
}
