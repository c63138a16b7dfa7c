#include "skilltree/textkeys.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vellam::skilltree {

std::string jsNumber(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  if (v == 0) return "0";
  char buf[40];
  int precision = 1;
  for (; precision < 17; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  std::snprintf(buf, sizeof buf, "%.*e", precision - 1, v);
  // buf: [-]d[.ddd]e±xx
  std::string s(buf);
  const bool negative = s[0] == '-';
  if (negative) s.erase(0, 1);
  const auto epos = s.find('e');
  std::string digits;
  for (std::size_t i = 0; i < epos; ++i)
    if (s[i] != '.') digits += s[i];
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int exp10 = std::atoi(s.c_str() + epos + 1);
  const int k = static_cast<int>(digits.size());
  const int n = exp10 + 1;
  std::string out;
  if (k <= n && n <= 21) {
    out = digits + std::string(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out = digits.substr(0, static_cast<std::size_t>(n)) + "." + digits.substr(static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    out = "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
  } else {
    out = digits.substr(0, 1);
    if (k > 1) out += "." + digits.substr(1);
    out += (n - 1 >= 0 ? "e+" : "e-") + std::to_string(std::abs(n - 1));
  }
  return negative ? "-" + out : out;
}

std::string routeKey(const std::vector<Point>& points) {
  std::string key;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i) key += '|';
    key += jsNumber(points[i].x);
    key += ',';
    key += jsNumber(points[i].y);
  }
  return key;
}

namespace {

constexpr std::array<int, 256> makeRanks() {
  std::array<int, 256> ranks{};
  for (int c = 0; c < 256; ++c) ranks[static_cast<std::size_t>(c)] = 1000 + c;
  for (std::size_t i = 0; i < kKeyCollationOrder.size(); ++i)
    ranks[static_cast<unsigned char>(kKeyCollationOrder[i])] = static_cast<int>(i);
  return ranks;
}

constexpr std::array<int, 256> kRanks = makeRanks();

}  // namespace

int collateKeys(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int ra = kRanks[static_cast<unsigned char>(a[i])];
    const int rb = kRanks[static_cast<unsigned char>(b[i])];
    if (ra != rb) return ra < rb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace vellam::skilltree
