#pragma once
// Per-window secrets that prove a command message came from the window's own top frame.
#include <string>
#include <string_view>

namespace vellam {

// 32 random bytes from the system's random source, hex-encoded.
std::string makeSecretToken();

// Compares in time independent of where the texts differ.
bool tokensEqual(std::string_view a, std::string_view b);

}  // namespace vellam
