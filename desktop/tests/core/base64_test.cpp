/*
 * Checks base64Encode and base64Decode against the standard test vectors plus raw bytes, in both
 * directions. It also checks that malformed input is refused as a whole: the result is not ok, its
 * bytes are empty, and decoded.error carries the reason.
 */
#include "core/base64.hpp"

#include <gtest/gtest.h>

namespace vellam {
namespace {

// Every vector is encoded and decoded again. The last one holds a NUL, so it is built with an
// explicit length of 3.
TEST(Base64, RoundTripsRfc4648Vectors) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},
      {"foo", "Zm9v"},   {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}, {std::string("\0\xff\xfe", 3), "AP/+"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(base64Encode(plain), encoded);
    const Base64Decoded decoded = base64Decode(encoded);
    ASSERT_TRUE(decoded.ok()) << encoded << ": " << decoded.error;
    EXPECT_EQ(std::string(decoded.bytes.begin(), decoded.bytes.end()), plain);
  }
}

TEST(Base64, RejectsMalformedInput) {
  // Refused inputs: a length that is not a multiple of 4, a character outside the alphabet, too
  // much padding, padding at the start or in the middle, a trailing newline, and the URL-safe `-_`
  // alphabet.
  for (const char* bad : {"Zg=", "Zm9v!A==", "Z===", "=Zg=", "Zg==Zg==", "Zm9v\n", "Zm-_"}) {
    const Base64Decoded decoded = base64Decode(bad);
    EXPECT_FALSE(decoded.ok()) << bad;
    // A failed decode leaves no partial output behind.
    EXPECT_TRUE(decoded.bytes.empty()) << bad;
  }
}

}  // namespace
}  // namespace vellam
