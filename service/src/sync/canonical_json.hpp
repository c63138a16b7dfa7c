#pragma once
// The one text form of a project that its content hash is taken over, chosen so
// the page can compute the same hash: object keys sorted, no white space,
// strings escaped as JSON.stringify escapes them, and numbers written as
// JavaScript writes them (1 and not 1.0).
#include <string>

#include <nlohmann/json.hpp>

namespace vellam {

std::string canonicalJson(const nlohmann::json& value);

}  // namespace vellam
