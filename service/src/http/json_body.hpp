#pragma once
// Request bodies: parsing into a JSON object and reading typed fields with
// Chinese errors. Outside input only ever reaches handlers through these.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "http/reply.hpp"

namespace vellam {

inline constexpr int kMaxJsonDepth = 32;

// An empty body reads as {}. Anything but a JSON object is a 400.
Result<nlohmann::json> parseJsonObject(std::string_view body);

// A string field: absent or null gives "", any other non-string type is a 400
// naming `label`, as is a value longer than maxBytes.
Result<std::string> stringField(const nlohmann::json& obj, const char* key, const char* label,
                                size_t maxBytes = 256);

}  // namespace vellam
