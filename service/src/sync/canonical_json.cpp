#include "sync/canonical_json.hpp"

#include <algorithm>
#include <cmath>

#include "http/reply.hpp"

namespace vellam {
namespace {

// Parsed text is valid UTF-8 already; only quotes, backslashes and control
// characters need escaping, which most of a manuscript never holds.
void writeString(const std::string& s, std::string& out) {
  const bool plain = std::none_of(s.begin(), s.end(), [](char c) {
    return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
  });
  if (!plain) {
    out += serializeJson(nlohmann::json(s));
    return;
  }
  out += '"';
  out += s;
  out += '"';
}

void write(const nlohmann::json& v, std::string& out) {
  switch (v.type()) {
    case nlohmann::json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, item] : v.items()) {  // nlohmann keeps object keys sorted
        if (!first) out += ',';
        first = false;
        writeString(key, out);
        out += ':';
        write(item, out);
      }
      out += '}';
      return;
    }
    case nlohmann::json::value_t::array: {
      out += '[';
      for (size_t i = 0; i < v.size(); ++i) {
        if (i) out += ',';
        write(v[i], out);
      }
      out += ']';
      return;
    }
    case nlohmann::json::value_t::number_float: {
      const double d = v.get<double>();
      if (!std::isfinite(d)) {
        out += "null";
      } else if (d == std::trunc(d) && std::fabs(d) < 9007199254740992.0) {
        out += std::to_string(static_cast<int64_t>(d));
      } else {
        out += v.dump();
      }
      return;
    }
    case nlohmann::json::value_t::string: writeString(v.get_ref<const std::string&>(), out); return;
    default: out += serializeJson(v);
  }
}

// About the written size (exact for plain text), so a long book is written
// into one buffer instead of being copied each time the text outgrows it.
size_t sizeOf(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::object: {
      size_t n = 2;
      for (const auto& [key, item] : v.items()) n += key.size() + 4 + sizeOf(item);
      return n;
    }
    case nlohmann::json::value_t::array: {
      size_t n = 2;
      for (const auto& item : v) n += sizeOf(item) + 1;
      return n;
    }
    case nlohmann::json::value_t::string: return v.get_ref<const std::string&>().size() + 2;
    default: return 24;
  }
}

}  // namespace

std::string canonicalJson(const nlohmann::json& value) {
  std::string out;
  out.reserve(sizeOf(value));
  write(value, out);
  return out;
}

}  // namespace vellam
