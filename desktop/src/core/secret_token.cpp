/*
 * Makes hex tokens from the platform random source and compares them without stopping at the first
 * difference.
 */
#include "core/secret_token.hpp"

#include <random>

namespace vellam {

std::string makeSecretToken() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device source;  // the kernel's random source on Linux
  std::string out;
  for (int i = 0; i < 8; ++i) {
    const auto word = static_cast<unsigned>(source());
    // Each draw gives eight hex digits from bits 31 down to 0, and eight draws give a 64-character
    // token.
    for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(word >> shift) & 0xf];
  }
  return out;
}

bool tokensEqual(std::string_view a, std::string_view b) {
  // Tokens of different lengths never match, and neither do empty ones. Otherwise the XOR of every
  // byte pair is ORed together, so the loop always runs the full length.
  if (a.size() != b.size() || a.empty()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace vellam
