/*
 * Keeps the list of origins allowed to call the service, with the fixed desktop origin first, and
 * builds the CORS headers for ordinary replies and for preflights.
 */
#include "http/cors.hpp"

#include <algorithm>

namespace vellam {
namespace {

std::string trimSlash(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

CorsPolicy::CorsPolicy(std::vector<std::string> webOrigins) {
  origins_.emplace_back(kDesktopOrigin);
  for (auto& o : webOrigins)
    if (!o.empty()) origins_.push_back(trimSlash(std::move(o)));
}

// Exact, case-sensitive match against the list; a request without an Origin never matches.
bool CorsPolicy::allows(std::string_view origin) const {
  if (origin.empty()) return false;
  return std::find(origins_.begin(), origins_.end(), origin) != origins_.end();
}

std::vector<std::pair<std::string, std::string>> CorsPolicy::replyHeaders(
    std::string_view origin) const {
  if (!allows(origin)) return {};
  // Echoes the caller's origin with Vary: Origin so caches keep replies per origin, and lets
  // scripts read Retry-After.
  return {{"Access-Control-Allow-Origin", std::string(origin)},
          {"Vary", "Origin"},
          {"Access-Control-Expose-Headers", "Retry-After"}};
}

std::vector<std::pair<std::string, std::string>> CorsPolicy::preflightHeaders() {
  return {{"Access-Control-Allow-Methods", "GET, POST, PUT, DELETE, OPTIONS"},
          {"Access-Control-Allow-Headers",
           "Content-Type, Authorization, X-Device-Id, X-App-Channel, X-Client-Id, Accept"},
          {"Access-Control-Max-Age", "600"}};
}

}  // namespace vellam
