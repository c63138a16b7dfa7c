/*
 * Checks the UTF-8 helpers: valid multibyte text passes, while truncated, overlong and surrogate
 * sequences fail, and code points are counted rather than bytes.
 */
#include <gtest/gtest.h>

#include "common/text.hpp"

using namespace vellam;

TEST(Utf8, ValidityAndLength) {
  EXPECT_TRUE(isValidUtf8("栖文abc"));
  EXPECT_FALSE(isValidUtf8("\xE6\xA0"));
  EXPECT_FALSE(isValidUtf8("\xC0\xAF"));  // overlong
  EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));  // surrogate
  EXPECT_EQ(codePointCount("栖文ab"), 4u);
}
