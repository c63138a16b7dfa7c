/*
 * Writes the service log as one JSON object per line on stderr, opening with "ts", "level" and
 * "event". request builds its line by hand through appendString, while write builds a JSON
 * document; both hand the finished line to emit.
 */
#include "common/log.hpp"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "common/time.hpp"

namespace vellam::log {
namespace {

void emit(const std::string& text) {
  // One process-wide lock keeps lines from concurrent threads whole, and the flush puts each line
  // out before the lock is released.
  static std::mutex mu;
  std::lock_guard lock(mu);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// Printable ASCII without quotes or backslashes is copied as it is; anything
// else goes through the JSON writer, which escapes it and replaces invalid UTF-8.
void appendString(std::string& out, std::string_view s) {
  const bool plain = std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
  if (!plain) {
    // The replace handler writes invalid UTF-8 as U+FFFD instead of throwing.
    out += nlohmann::json(std::string(s)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return;
  }
  out += '"';
  out += s;
  out += '"';
}

}  // namespace

void request(const RequestLine& r) {
  std::string text;
  text.reserve(160 + r.path.size());
  text += "{\"ts\":\"";
  text += isoTime(nowMs());
  text += "\",\"level\":\"info\",\"event\":\"request\",\"method\":";
  appendString(text, r.method);
  text += ",\"path\":";
  appendString(text, r.path);
  text += ",\"status\":";
  text += std::to_string(r.status);
  text += ",\"ip\":";
  appendString(text, r.ip);
  // "ms" and "code" are left out of the line when absent or empty.
  if (r.ms) {
    char ms[32];
    std::snprintf(ms, sizeof ms, ",\"ms\":%.3f", *r.ms);
    text += ms;
  }
  if (!r.code.empty()) {
    text += ",\"code\":";
    appendString(text, r.code);
  }
  text += "}\n";
  emit(text);
}

void write(std::string_view level, std::string_view event, nlohmann::json fields) {
  nlohmann::json line = nlohmann::json::object();
  line["ts"] = isoTime(nowMs());
  line["level"] = level;
  line["event"] = event;
  // Copied after the fixed keys, so a field named "ts", "level" or "event" replaces them.
  for (auto& [k, v] : fields.items()) line[k] = std::move(v);
  emit(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

}  // namespace vellam::log
