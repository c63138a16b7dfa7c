#pragma once
// Secrets at rest: session tokens (random, stored as SHA-256), verification
// codes (stored as a keyed hash), passwords and security answers (Argon2id).
// Call sodium_init() once before use.
#include <optional>
#include <string>
#include <string_view>

namespace vellam::crypto {

// 32 random bytes, base64url without padding (43 characters).
std::string newSessionToken();
std::string sha256Hex(std::string_view data);
inline std::string tokenHash(std::string_view token) { return sha256Hex(token); }

// A random key for code hashes when none is configured.
std::string randomKey();
// n random decimal digits, uniformly distributed.
std::string randomDigits(int n);
// HMAC-SHA256(key, target "\n" purpose "\n" code) as hex: a code's hash binds
// it to its target and purpose.
std::string codeHash(std::string_view key, std::string_view target, std::string_view purpose,
                     std::string_view code);

bool equalConstantTime(std::string_view a, std::string_view b);

// Argon2id (interactive limits); nullopt when memory is exhausted. At most two
// hashes run at once so bursts of sign-ins cannot exhaust memory.
std::optional<std::string> hashSecret(std::string_view secret);
bool verifySecret(std::string_view storedHash, std::string_view secret);

}  // namespace vellam::crypto
