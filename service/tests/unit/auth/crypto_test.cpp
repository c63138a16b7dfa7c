/*
 * Tests the libsodium-based helpers: session token shape and uniqueness, SHA-256 token hashing,
 * keyed verification-code hashes, random digits, and Argon2id secret hashing and checking. The
 * fixture initialises libsodium once for the suite before any test.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <set>

#include "auth/crypto.hpp"

using namespace vellam;

class Crypto : public ::testing::Test {
 protected:
  // sodium_init returns 0 on first success, 1 when already initialised and a negative value on
  // failure.
  static void SetUpTestSuite() { ASSERT_GE(sodium_init(), 0); }
};

TEST_F(Crypto, SessionTokensAreRandomUrlSafeAndHashedAsSha256) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const auto t = crypto::newSessionToken();
    // Every token is 43 characters from the URL-safe base64 alphabet with no padding.
    EXPECT_EQ(t.size(), 43u);
    EXPECT_EQ(t.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"), std::string::npos);
    seen.insert(t);
  }
  // All 50 tokens are distinct.
  EXPECT_EQ(seen.size(), 50u);
  // The standard SHA-256 digest of "abc" in lowercase hex.
  EXPECT_EQ(crypto::tokenHash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(Crypto, CodeHashBindsKeyTargetPurposeAndCode) {
  // Equal inputs give equal hashes, and changing any one of key, target, purpose or code changes
  // it.
  const auto base = crypto::codeHash("k", "a@b.cn", "login", "123456");
  EXPECT_EQ(base, crypto::codeHash("k", "a@b.cn", "login", "123456"));
  EXPECT_NE(base, crypto::codeHash("k2", "a@b.cn", "login", "123456"));
  EXPECT_NE(base, crypto::codeHash("k", "c@b.cn", "login", "123456"));
  EXPECT_NE(base, crypto::codeHash("k", "a@b.cn", "register", "123456"));
  EXPECT_NE(base, crypto::codeHash("k", "a@b.cn", "login", "123457"));
  // The code does not appear in the hash.
  EXPECT_EQ(base.find("123456"), std::string::npos);
  const auto digits = crypto::randomDigits(6);
  EXPECT_EQ(digits.size(), 6u);
  EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos);
}

TEST_F(Crypto, SecretsHashWithArgon2idAndVerify) {
  const auto h = crypto::hashSecret("正确的密码");
  ASSERT_TRUE(h);
  EXPECT_EQ(h->rfind("$argon2id$", 0), 0u);
  // Two hashes of one password differ, yet each verifies.
  EXPECT_NE(*h, *crypto::hashSecret("正确的密码"));  // salted
  EXPECT_TRUE(crypto::verifySecret(*h, "正确的密码"));
  EXPECT_FALSE(crypto::verifySecret(*h, "错误的密码"));
  // An empty or unparseable stored hash gives false.
  EXPECT_FALSE(crypto::verifySecret("", "x"));
  EXPECT_FALSE(crypto::verifySecret("not a hash", "x"));
}
