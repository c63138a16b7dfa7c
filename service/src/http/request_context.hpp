#pragma once
// What a handler sees of a request: its parsed JSON body, the device it comes
// from, the bearer token, the query and the path parameters. The HTTP engine
// fills it through readRequestContext, so every engine reads headers alike.
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vellam {

// Where a request comes from, as its headers and socket tell.
struct DeviceInfo {
  std::string key;  // X-Device-Id, "" when absent
  std::string channel;  // "desktop" or "web"
  std::string userAgent;
  std::string ip;
};

struct RequestContext {
  nlohmann::json body = nlohmann::json::object();
  DeviceInfo device;
  std::string bearer;  // "" when no "Authorization: Bearer ..." header
  std::map<std::string, std::string> query;
  std::map<std::string, std::string> pathParams;  // {name} segments of the route's pattern
};

// A request target split into its percent-decoded path and query ("+" is a
// space in the query; the first of repeated names wins).
struct RequestTarget {
  std::string path;
  std::map<std::string, std::string> query;
};
RequestTarget splitTarget(std::string_view target);

// The value of a request header, "" when absent.
using HeaderLookup = std::function<std::string(const char* name)>;

// Device, bearer token and client address from the headers and the socket's
// peer address. Header values are bounded and stripped of control characters;
// X-Forwarded-For counts only behind a trusted proxy.
RequestContext readRequestContext(const HeaderLookup& header, const std::string& peerAddress,
                                  bool trustForwardedFor);

}  // namespace vellam
