#pragma once
// Base64 with the standard alphabet and '=' padding (RFC 4648 section 4).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellam {

std::string base64Encode(std::string_view bytes);

struct Base64Decoded {
  std::vector<std::uint8_t> bytes;
  std::string error;  // non-empty when the input is not valid Base64
  bool ok() const { return error.empty(); }
};

// Strict decoding: only the standard alphabet, correct padding, no whitespace.
Base64Decoded base64Decode(std::string_view text);

}  // namespace vellam
