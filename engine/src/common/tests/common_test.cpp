#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <stdexcept>
#include <string>

#include "common/guard.hpp"
#include "common/ids.hpp"
#include "common/json.hpp"

namespace vellam::common {
namespace {

TEST(Guard, AnswersTheFallbackWhenTheBodyThrows) {
  EXPECT_EQ(guarded([] { return 7; }, -1), 7);
  EXPECT_EQ(guarded([]() -> int { throw std::runtime_error("boom"); }, -1), -1);
  EXPECT_EQ(guarded([]() -> std::string { throw 42; }, std::string("{}")), "{}");
  // The JSON library's own exceptions are the likely ones.
  EXPECT_EQ(guarded([] { return Json::parse("{").dump(); }, std::string("bad")), "bad");
}

TEST(ParseJson, RefusesDeepNestingAndInvalidTextWithoutThrowing) {
  const auto nested = [](int levels) { return std::string(levels, '[') + "1" + std::string(levels, ']'); };
  EXPECT_EQ(parseJson(nested(3), 3).status, ParseStatus::Ok);
  EXPECT_EQ(parseJson(nested(4), 3).status, ParseStatus::TooDeep);
  EXPECT_EQ(parseJson(nested(200000), 64).status, ParseStatus::TooDeep);
  for (const char* text : {"", "{", "{a:1}", "[1,]", "\"\xff"}) {
    const Parsed p = parseJson(text, 64);
    EXPECT_EQ(p.status, ParseStatus::Invalid) << text;
    EXPECT_TRUE(p.value.is_null()) << text;
  }
}

TEST(ParseJson, KeepsFieldsInTheOrderRead) {
  const Parsed p = parseJson(R"({"z":1,"a":{"y":2,"b":3},"m":[]})", 64);
  ASSERT_EQ(p.status, ParseStatus::Ok);
  EXPECT_EQ(dumpJson(p.value), R"({"z":1,"a":{"y":2,"b":3},"m":[]})");
}

TEST(JsonText, WritesWhatThePageWouldWrite) {
  Json j = Json::object();
  j["whole"] = jsonNumber(40.0);
  j["negative"] = jsonNumber(-120.0);
  j["half"] = jsonNumber(0.5);
  j["huge"] = jsonNumber(1e16);
  EXPECT_EQ(dumpJson(j), R"({"whole":40,"negative":-120,"half":0.5,"huge":1e+16})");
  // Strings that are not UTF-8 (from a damaged file) are replaced instead of throwing.
  EXPECT_EQ(dumpJson(Json("a\xff")), "\"a\xEF\xBF\xBD\"");
  EXPECT_EQ(errorResult("找不到「\"x\"」"), R"({"ok":false,"error":"找不到「\"x\"」"})");
}

TEST(JsNumber, IntegersPrintExactlyUpToTwoToThe53) {
  // Below 2^53 an integer is its own shortest form; above it the digits are the shortest that
  // read back, padded with zeros, as Number.prototype.toString writes them.
  const struct { double in; const char* out; } cases[] = {
      {1, "1"}, {-1, "-1"}, {1e15, "1000000000000000"}, {9007199254740991.0, "9007199254740991"},
      {-9007199254740991.0, "-9007199254740991"}, {9007199254740992.0, "9007199254740992"},
      {1152921504606846976.0, "1152921504606847000"}, {-1e20, "-100000000000000000000"}, {2.5, "2.5"}};
  for (const auto& c : cases) EXPECT_EQ(jsNumber(c.in), c.out) << c.out;
}

TEST(IdSource, PageFormatAndARepeatableSequence) {
  IdSource a, b;
  a.reseed(1700000000123.9, 42);
  b.reseed(1700000000123.9, 42);
  const std::regex format("1700000000123-[0-9a-z]{6}");
  std::string previous;
  for (int i = 0; i < 50; ++i) {
    const std::string id = a.next();
    EXPECT_TRUE(std::regex_match(id, format)) << id;
    EXPECT_EQ(id, b.next());
    EXPECT_NE(id, previous);
    previous = id;
  }
  b.reseed(1700000000123, 43);
  EXPECT_NE(a.next(), b.next());
  // A clock the page could not read gives ids that still parse.
  for (double bad : {-5.0, 1e300, std::nan("")}) {
    IdSource c;
    c.reseed(bad, 1);
    EXPECT_EQ(c.next().substr(0, 2), "0-") << bad;
  }
}

}  // namespace
}  // namespace vellam::common
