/*
 * Compares parseJsonObject against nlohmann::json::parse on many accepted and refused bodies,
 * using a comparison stricter than nlohmann's ==. It also covers a leading byte order mark and the
 * limits on what is not an object or nests too deep.
 */
#include <gtest/gtest.h>

#include "http/json_body.hpp"

using namespace vellam;

namespace {

// Equal values of equal types all the way down (nlohmann's == takes 1 and 1.0 as equal).
bool same(const nlohmann::json& a, const nlohmann::json& b) {
  // Checking the type first separates 1 from 1.0 and signed from unsigned integers, which
  // nlohmann's == would treat as equal.
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it)
      if (!b.contains(it.key()) || !same(it.value(), b.at(it.key()))) return false;
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (!same(a[i], b[i])) return false;
    return true;
  }
  // Comparing the dumps as well separates -0.0 from 0.0, which compare equal as doubles but print
  // differently.
  return a == b && a.dump() == b.dump();
}

// Request bodies are read into exactly what nlohmann::json::parse makes of them,
// and refused exactly when it refuses them.
TEST(JsonBody, ReadsWhatNlohmannReadsAndRefusesWhatItRefuses) {
  std::string longText;
  for (int i = 0; i < 2000; ++i) longText += "风起于青萍之末。";
  // The first group covers long text, escapes, surrogate pairs, control characters, integer edges,
  // duplicate keys and whitespace; the second covers bad UTF-8, lone surrogates, bad escapes and
  // malformed numbers or structure.
  const std::vector<std::string> values = {
      // accepted
      "\"" + longText + "\\n第二段\\t\\\"引号\\\"\\\\\"",
      R"("\/\b\f\r \u4e2d \u00e9 \ud83d\ude00 \u0000 end")",
      "\"\x7f 𝄞 ä\"",
      "[0, -0, 7, -7, 123456789012345678, -123456789012345678, 1234567890123456789, 18446744073709551615]",
      "[18446744073709551616, -9223372036854775808, -9223372036854775809, 1.5, 2.0, -0.0, 1e21, 1E-2, 3e+2]",
      R"({"a": 1, "b": {"c": [true, false, null]}, "a": {"d": "last wins"}})",
      " \r\n\t[ ] ",
      "{}",
      // refused
      "\"\xC0\xAF\"",
      "\"\xED\xA0\x80\"",
      "\"\xF4\x90\x80\x80\"",
      "\"\xE4\xB8\"",
      "\"\xE4\xB8",
      R"("\udc00")",
      R"("\ud800x")",
      R"("\ud800\u0041")",
      R"("\u12g4")",
      "\"a\x01\"",
      R"("\q")",
      "[1,]",
      "01",
      "1.",
      ".5",
      "-",
      "tru",
      "nul",
      "1e400",
      "[1 2]",
      "{\"a\" 1}",
      "{\"a\":1,}",
  };
  for (const auto& v : values) {
    SCOPED_TRACE(v.substr(0, 80));
    // Each value is wrapped as the "v" member of an object, because parseJsonObject accepts only
    // objects.
    const std::string body = "{\"v\":" + v + "}";
    // With allow_exceptions false, a failed parse returns a discarded value instead of throwing,
    // and that serves as the expected verdict.
    const auto expected = nlohmann::json::parse(body, nullptr, false);
    auto got = parseJsonObject(body);
    // ASSERT stops this value at once on a mismatch, so the comparison below runs only when both
    // sides agree that the body parses.
    ASSERT_EQ(got.ok(), !expected.is_discarded());
    if (got) {
      EXPECT_TRUE(same(*got, expected)) << got->dump();
    }
  }
  // A byte order mark is nlohmann's to skip.
  auto withMark = parseJsonObject("\xEF\xBB\xBF{\"a\":1}");
  ASSERT_TRUE(withMark.ok());
  EXPECT_EQ(withMark->at("a"), 1);
}

TEST(JsonBody, RefusesWhatIsNoObjectOrTooDeep) {
  EXPECT_EQ(parseJsonObject("[1]").error().code, "invalid_body");
  EXPECT_EQ(parseJsonObject("{\"a\":").error().code, "invalid_json");
  EXPECT_EQ(parseJsonObject(std::string(40, '[') + std::string(40, ']')).error().code, "invalid_json");
  // Whitespace alone parses to an empty object.
  EXPECT_TRUE(parseJsonObject("  ")->empty());
}

}  // namespace
