#include "http/request_context.hpp"

#include "common/text.hpp"

namespace vellam {
namespace {

std::string boundedHeader(const HeaderLookup& header, const char* name, size_t maxBytes) {
  std::string v = header(name);
  if (v.size() > maxBytes) v.resize(maxBytes);
  for (char& c : v)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return v;
}

}  // namespace

RequestContext readRequestContext(const HeaderLookup& header, const std::string& peerAddress,
                                  bool trustForwardedFor) {
  RequestContext ctx;
  ctx.device.key = trim(boundedHeader(header, "X-Device-Id", 128));
  ctx.device.channel = boundedHeader(header, "X-App-Channel", 16) == "desktop" ? "desktop" : "web";
  ctx.device.userAgent = boundedHeader(header, "User-Agent", 512);
  ctx.device.ip = peerAddress;
  if (trustForwardedFor) {
    const std::string forwarded = header("X-Forwarded-For");
    if (!forwarded.empty()) ctx.device.ip = trim(forwarded.substr(0, forwarded.find(',')));
  }
  const std::string auth = header("Authorization");
  if (auth.size() > 7 && auth.compare(0, 7, "Bearer ") == 0) ctx.bearer = trim(auth.substr(7, 256));
  return ctx;
}

}  // namespace vellam
