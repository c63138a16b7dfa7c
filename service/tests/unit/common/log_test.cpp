#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/log.hpp"

using namespace vellam;

namespace {

nlohmann::json requestLine(const log::RequestLine& line) {
  testing::internal::CaptureStderr();
  log::request(line);
  const std::string text = testing::internal::GetCapturedStderr();
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line per request";
  return nlohmann::json::parse(text);
}

}  // namespace

// The request line is written by hand: whatever a client puts in the path, it
// stays one valid JSON object with the path as it arrived (invalid UTF-8 replaced).
TEST(RequestLog, PathsOfEveryKindStayValidJson) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/api/v1/sync/status", "/api/v1/sync/status"},
      {"/a\"b\\c", "/a\"b\\c"},
      {"/line\nbreak\x01", "/line\nbreak\x01"},
      {"/项目/栖文", "/项目/栖文"},
      {"/bad\xE6\xA0", "/bad\xEF\xBF\xBD"},
  };
  for (const auto& [path, logged] : cases) {
    const auto j = requestLine({"GET", path, "127.0.0.1", 200, 1.5, {}});
    EXPECT_EQ(j["path"], logged);
    EXPECT_EQ(j["event"], "request");
    EXPECT_EQ(j["level"], "info");
    EXPECT_EQ(j["status"], 200);
    EXPECT_EQ(j["method"], "GET");
    EXPECT_EQ(j["ip"], "127.0.0.1");
    EXPECT_DOUBLE_EQ(j["ms"].get<double>(), 1.5);
    EXPECT_TRUE(j["ts"].is_string());
    EXPECT_FALSE(j.contains("code"));
  }
}

TEST(RequestLog, FailuresCarryTheirCodeAndUntimedLinesNoMs) {
  const auto j = requestLine({"PUT", "/x", "::1", 409, std::nullopt, "version_conflict"});
  EXPECT_EQ(j["code"], "version_conflict");
  EXPECT_EQ(j["status"], 409);
  EXPECT_FALSE(j.contains("ms"));
}
