/*
 * Converts between JSON values and the texts the page reads and writes. jsNumber finds the fewest
 * significant digits that read back to the same double, then lays them out by JavaScript's rules
 * on where the decimal point falls. jsonNumber stores whole values as integers. parseJson parses
 * through a depth callback and without exceptions, and errorResult builds the refusal object.
 */
#include "common/json.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vellam::common {

std::string dumpJson(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string jsNumber(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  // Minus zero compares equal to zero, so it prints "0" as well.
  if (v == 0) return "0";
  char buf[40];
  // Integers below 2^53 (grid coordinates, counts) are their own shortest digits; printing them
  // directly skips the digit search below, which is slow where floating-point formatting is
  // emulated (WebAssembly's libc formats through 128-bit software floats).
  if (std::fabs(v) < 9007199254740992.0 && v == std::trunc(v)) {
    const auto end = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v)).ptr;
    return std::string(buf, end);
  }
  int precision = 1;
  // Tries 1 to 16 significant digits and stops at the first that reads back to v; if none does,
  // the loop ends at 17, which reads back for any double.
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
  // n is where the decimal point falls after the first n digits: 2.5 gives digits "25" and n = 1,
  // so the second branch writes "2.5"; 1e-7 gives digits "1" and n = -6, so the last branch writes
  // "1e-7".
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

Json jsonNumber(double v) {
  // Whole values dump as 40, not 40.0, while 0.5 and 1e16 stay doubles, so 1e16 dumps as 1e+16.
  if (v == std::floor(v) && std::fabs(v) < 9e15) return static_cast<long long>(v);
  return v;
}

Parsed parseJson(std::string_view text, int maxDepth) {
  bool tooDeep = false;
  const Json::parser_callback_t watchDepth = [&](int depth, Json::parse_event_t, Json&) {
    if (depth > maxDepth) tooDeep = true;
    // Once the limit is passed, every later callback answers false, so the parser discards the
    // rest and the status reads TooDeep rather than Invalid.
    return !tooDeep;
  };
  Parsed p;
  p.value = Json::parse(text.begin(), text.end(), watchDepth, false);
  if (tooDeep) p.status = ParseStatus::TooDeep;
  else if (p.value.is_discarded()) p.status = ParseStatus::Invalid;
  else p.status = ParseStatus::Ok;
  // A refused parse always answers null, never a partial tree.
  if (p.status != ParseStatus::Ok) p.value = nullptr;
  return p;
}

std::string errorResult(const std::string& message) {
  Json j = Json::object();
  j["ok"] = false;
  j["error"] = message;
  return dumpJson(j);
}

}  // namespace vellam::common
