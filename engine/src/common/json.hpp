// JSON as the kernels exchange it with the page: ordered objects (fields keep the order they
// were read in), texts written the way the page's JavaScript writes them, input parsed with a
// nesting limit, and the `{"ok":false,"error":…}` answer of a refused call.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vellam::common {

using Json = nlohmann::ordered_json;

// Compact text; invalid UTF-8 in strings is replaced, never thrown on.
std::string dumpJson(const Json& j);

// JavaScript's String(number): shortest round-trip digits, "0" for -0.
std::string jsNumber(double v);

// A coordinate as the page stores it: whole numbers without a fraction part.
Json jsonNumber(double v);

enum class ParseStatus { Ok, TooDeep, Invalid };
struct Parsed {
  ParseStatus status = ParseStatus::Invalid;
  Json value;  // set when status is Ok
};
// Parses without throwing. A value inside more than `maxDepth` nested objects or arrays is
// refused while parsing (TooDeep), before the tree is built: writing it back would recurse that
// deep.
Parsed parseJson(std::string_view text, int maxDepth);

// {"ok":false,"error":message}
std::string errorResult(const std::string& message);

}  // namespace vellam::common
