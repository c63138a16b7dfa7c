/*
 * Turns raw request parts into what handlers see. splitTarget percent-decodes the path and each
 * query pair. readRequestContext reads the device headers, client address and bearer token through
 * the engine's header lookup. Device header values pass through boundedHeader, which truncates
 * them and blanks control characters first.
 */
#include "http/request_context.hpp"

#include "common/text.hpp"

namespace vellam {
namespace {

std::string boundedHeader(const HeaderLookup& header, const char* name, size_t maxBytes) {
  std::string v = header(name);
  if (v.size() > maxBytes) v.resize(maxBytes);
  // Control bytes below 0x20 and DEL become spaces, so no bounded value keeps a CR, LF or tab.
  for (char& c : v)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return v;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Malformed escapes stay as they are.
std::string percentDecode(std::string_view s, bool plusIsSpace) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    // An escape needs two hex digits after the %, so "%41" gives 'A', while "%zz", or a "%4" at
    // the very end, is copied unchanged.
    if (c == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      // plusIsSpace is set only for the query, so a '+' in the path stays literal.
      out += (plusIsSpace && c == '+') ? ' ' : c;
    }
  }
  return out;
}

}  // namespace

RequestTarget splitTarget(std::string_view target) {
  RequestTarget out;
  const size_t mark = target.find('?');
  // Without a '?', mark is npos and substr takes the whole target as the path.
  out.path = percentDecode(target.substr(0, mark), false);
  if (mark == std::string_view::npos) return out;
  std::string_view query = target.substr(mark + 1);
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    // Empty pairs from "&&" or a trailing '&' are skipped.
    if (pair.empty()) continue;
    const size_t eq = pair.find('=');
    // emplace keeps an existing key, so for "a=1&a=2" the value of a stays "1"; a name without '='
    // gets an empty value.
    out.query.emplace(percentDecode(pair.substr(0, eq), true),
                      eq == std::string_view::npos ? std::string() : percentDecode(pair.substr(eq + 1), true));
  }
  return out;
}

RequestContext readRequestContext(const HeaderLookup& header, const std::string& peerAddress,
                                  bool trustForwardedFor) {
  RequestContext ctx;
  ctx.device.key = trim(boundedHeader(header, "X-Device-Id", 128));
  // Any channel value other than exactly "desktop" counts as web.
  ctx.device.channel = boundedHeader(header, "X-App-Channel", 16) == "desktop" ? "desktop" : "web";
  ctx.device.userAgent = boundedHeader(header, "User-Agent", 512);
  ctx.device.ip = peerAddress;
  if (trustForwardedFor) {
    const std::string forwarded = header("X-Forwarded-For");
    // Only the first, leftmost entry of the list is used: "a, b" gives a.
    if (!forwarded.empty()) ctx.device.ip = trim(forwarded.substr(0, forwarded.find(',')));
  }
  const std::string auth = header("Authorization");
  // The scheme must be exactly "Bearer " with that case. The token is cut to at most 256 bytes
  // before trimming, and a bare "Bearer " leaves bearer empty.
  if (auth.size() > 7 && auth.compare(0, 7, "Bearer ") == 0) ctx.bearer = trim(auth.substr(7, 256));
  return ctx;
}

}  // namespace vellam
