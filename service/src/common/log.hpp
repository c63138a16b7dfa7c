#pragma once
// Structured service log: one JSON object per line on stderr.
// Callers pass only what may be logged: never passwords, codes or tokens
// (the local-codes mode is the one deliberate exception, see CodeService).
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace vellam::log {

void write(std::string_view level, std::string_view event, nlohmann::json fields = nlohmann::json::object());
inline void info(std::string_view event, nlohmann::json fields = nlohmann::json::object()) {
  write("info", event, std::move(fields));
}
inline void warn(std::string_view event, nlohmann::json fields = nlohmann::json::object()) {
  write("warn", event, std::move(fields));
}
inline void error(std::string_view event, nlohmann::json fields = nlohmann::json::object()) {
  write("error", event, std::move(fields));
}

// The line written for every request ("request" at info level), formatted
// without building a JSON document: it is the one line per request.
struct RequestLine {
  std::string_view method, path, ip;
  int status = 0;
  std::optional<double> ms;
  std::string_view code;  // the error code of a failure, empty otherwise
};
void request(const RequestLine& line);

}  // namespace vellam::log
