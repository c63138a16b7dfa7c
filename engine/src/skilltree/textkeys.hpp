// Text that must come out exactly as the page's JavaScript would write and order it: route
// keys and the Chinese-locale collation of key characters.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "skilltree/geometry.hpp"

namespace vellam::skilltree {

using common::jsNumber;

// Route key: points as "x,y" joined by "|".
std::string routeKey(std::span<const Point> points);
std::string routeKey(const std::vector<Point>& points);

// The characters route keys can hold, in the order `localeCompare(…, 'zh')` gives them.
inline constexpr std::string_view kKeyCollationOrder = "-,.+|0123456789e";

// Three-way comparison of route keys by that order (shorter prefix first); characters outside
// the table sort after it by code.
int collateKeys(std::string_view a, std::string_view b);

}  // namespace vellam::skilltree
