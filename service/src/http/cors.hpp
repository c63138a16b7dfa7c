#pragma once
// Cross-origin policy: the desktop page's origin plus configured web origins.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellam {

inline constexpr std::string_view kDesktopOrigin = "vellam://app";

class CorsPolicy {
 public:
  explicit CorsPolicy(std::vector<std::string> webOrigins);

  bool allows(std::string_view origin) const;
  // Headers for a reply to `origin` (empty when the origin is not allowed).
  std::vector<std::pair<std::string, std::string>> replyHeaders(std::string_view origin) const;
  // Extra headers for a successful preflight.
  static std::vector<std::pair<std::string, std::string>> preflightHeaders();

 private:
  std::vector<std::string> origins_;
};

}  // namespace vellam
