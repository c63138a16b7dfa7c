/*
 * Parses and builds URLs: lowercased scheme and host origins, percent encoding and decoding, the
 * decoded path of a URL under a given origin, and the check on links allowed to open outside the
 * app.
 */
#include "core/url.hpp"

#include <algorithm>
#include <cctype>

namespace vellam {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool validScheme(std::string_view scheme) {
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
  return std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
    // Follows the RFC 3986 scheme rule: a letter, then letters, digits, '+', '-' or '.'.
    return std::isalnum(c) || c == '+' || c == '-' || c == '.';
  });
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string originOf(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || !validScheme(url.substr(0, colon))) return {};
  // Only URLs with "//" after the scheme have an origin, so "mailto:x" gives "".
  if (url.substr(colon + 1, 2) != "//") return {};
  const auto authorityStart = colon + 3;
  const auto authorityEnd = url.find_first_of("/?#", authorityStart);
  std::string_view authority = url.substr(
      authorityStart, authorityEnd == std::string_view::npos ? std::string_view::npos : authorityEnd - authorityStart);
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.empty()) return {};
  return lower(url.substr(0, colon)) + "://" + lower(authority);
}

std::string percentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // Only RFC 3986 unreserved characters are kept. Everything else becomes %XX with uppercase
    // hex: a space becomes "%20", and each byte of a multibyte UTF-8 character gets its own group.
    if ((c < 0x80 && std::isalnum(c)) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::optional<std::string> percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // A '%' needs two more characters: "%4" at the end is refused and "%41" gives "A". A '+' is
    // kept as it is.
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = hexValue(text[i + 1]);
    const int lo = hexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    const char c = static_cast<char>(hi * 16 + lo);
    // An encoded zero byte makes the whole decode fail, so no result ever contains NUL.
    if (c == '\0') return std::nullopt;
    out += c;
    i += 2;
  }
  return out;
}

std::optional<std::string> pathUnderOrigin(std::string_view url, std::string_view origin) {
  // The origin is matched case-insensitively and must be followed by '/'. A URL equal to the
  // origin has no path.
  if (url.size() <= origin.size() || lower(url.substr(0, origin.size())) != lower(origin) ||
      url[origin.size()] != '/') {
    return std::nullopt;
  }
  std::string_view path = url.substr(origin.size() + 1);
  if (const auto end = path.find_first_of("?#"); end != std::string_view::npos) path = path.substr(0, end);
  return percentDecode(path);
}

bool isExternalUrlAllowed(std::string_view url) {
  if (url.empty() || url.size() > 8192) return false;
  // Control characters, spaces and DEL anywhere in the URL refuse it.
  if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; })) {
    return false;
  }
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string scheme = lower(url.substr(0, colon));
  // mailto and tel only need something after the colon.
  if (scheme == "mailto" || scheme == "tel") return colon + 1 < url.size();
  if (scheme == "http" || scheme == "https") {
    if (url.substr(colon + 1, 2) != "//") return false;
    const std::string origin = originOf(url);
    return origin.size() > scheme.size() + 3;
  }
  return false;
}

}  // namespace vellam
