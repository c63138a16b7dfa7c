#include <gtest/gtest.h>

#include "sync/canonical_json.hpp"

using namespace vellam;

// The form must match what the page gets from JSON.stringify over sorted keys.
TEST(CanonicalJson, SortedCompactWithNumbersAsThePageWritesThem) {
  const auto doc = nlohmann::json::parse(
      R"({"b":[1,2.0,0.5,-0.0,1e21,3.25e-2],"a":{"z":null,"y":true},"中":"\u0001\"\\行\n"})");
  EXPECT_EQ(canonicalJson(doc), R"({"a":{"y":true,"z":null},"b":[1,2,0.5,0,1e+21,0.0325],"中":"\u0001\"\\行\n"})");
}
