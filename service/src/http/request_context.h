#pragma once
// What a handler sees of a request: its parsed JSON body, the device it comes
// from, the bearer token and the query parameters. Built by the HTTP layer.
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "db/repository.h"

namespace vellam {

struct RequestContext {
  nlohmann::json body = nlohmann::json::object();
  DeviceInfo device;
  std::string bearer;  // "" when no "Authorization: Bearer ..." header
  std::map<std::string, std::string> query;
  std::map<std::string, std::string> pathParams;
};

}  // namespace vellam
