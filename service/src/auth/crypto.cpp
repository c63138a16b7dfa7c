/*
 * Implements the crypto helpers with libsodium, using OpenSSL only for plain SHA-256. toHex
 * returns every digest and key as lowercase hex. Password hashing and verification share a
 * two-slot semaphore that bounds concurrent Argon2 work across all threads.
 */
#include "auth/crypto.hpp"

#include <openssl/sha.h>

#include <semaphore>

#include <sodium.h>

namespace vellam::crypto {
namespace {

// Shared by hashSecret and verifySecret; a third caller blocks until one of them finishes.
std::counting_semaphore<2> hashSlots(2);

struct SlotGuard {
  SlotGuard() { hashSlots.acquire(); }
  ~SlotGuard() { hashSlots.release(); }
};

// sodium_bin2hex writes a terminating NUL, so the buffer has one extra byte that pop_back removes.
// For example, 32 bytes give 64 hex characters.
std::string toHex(const unsigned char* data, size_t len) {
  std::string hex(len * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), data, len);
  hex.pop_back();
  return hex;
}

}  // namespace

std::string newSessionToken() {
  unsigned char raw[32];
  randombytes_buf(raw, sizeof raw);
  // ENCODED_LEN counts the NUL as well; the resize trims the string to what was written, which is
  // 43 characters for 32 bytes.
  std::string out(sodium_base64_ENCODED_LEN(sizeof raw, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), raw, sizeof raw, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

// OpenSSL's SHA-256 uses the processor's SHA instructions where they exist: a
// long book is hashed on every upload, and that is several times faster.
std::string sha256Hex(std::string_view data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  return toHex(digest, sizeof digest);
}

std::string randomKey() {
  unsigned char raw[32];
  randombytes_buf(raw, sizeof raw);
  return toHex(raw, sizeof raw);
}

std::string randomDigits(int n) {
  std::string out;
  // randombytes_uniform draws without modulo bias, so each digit is equally likely. Leading zeros
  // are kept, so the result always has n characters.
  for (int i = 0; i < n; ++i) out += static_cast<char>('0' + randombytes_uniform(10));
  return out;
}

std::string codeHash(std::string_view key, std::string_view target, std::string_view purpose,
                     std::string_view code) {
  crypto_auth_hmacsha256_state st;
  crypto_auth_hmacsha256_init(&st, reinterpret_cast<const unsigned char*>(key.data()), key.size());
  auto feed = [&](std::string_view part) {
    crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(part.data()), part.size());
  };
  // Newlines separate the parts, so splitting the same characters differently gives a different
  // MAC: target "a" with purpose "bc" differs from "ab" with "c".
  feed(target);
  feed("\n");
  feed(purpose);
  feed("\n");
  feed(code);
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_final(&st, mac);
  return toHex(mac, sizeof mac);
}

bool equalConstantTime(std::string_view a, std::string_view b) {
  // Lengths are compared first; sodium_memcmp then takes the same time for any contents of that
  // length.
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::optional<std::string> hashSecret(std::string_view secret) {
  // The guard takes a slot before the Argon2 call and releases it on every return path.
  SlotGuard slot;
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, secret.data(), secret.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return std::nullopt;
  return std::string(out);
}

bool verifySecret(std::string_view storedHash, std::string_view secret) {
  // crypto_pwhash_str_verify needs a NUL-terminated string, so an empty or overlong hash is
  // rejected first. The zeroed buffer keeps room for the terminator, and no slot is taken for
  // these cheap rejections.
  if (storedHash.empty() || storedHash.size() >= crypto_pwhash_STRBYTES) return false;
  char stored[crypto_pwhash_STRBYTES] = {};
  storedHash.copy(stored, storedHash.size());
  SlotGuard slot;
  return crypto_pwhash_str_verify(stored, secret.data(), secret.size()) == 0;
}

}  // namespace vellam::crypto
