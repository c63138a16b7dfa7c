/*
 * Formats one server-sent event; compact serializeJson output keeps the JSON data on a single
 * line.
 */
#include "http/reply_stream.hpp"

#include "http/reply.hpp"

namespace vellam {

std::string sseEvent(std::string_view name, const nlohmann::json& data) {
  std::string out = "event: ";
  out += name;
  out += "\ndata: ";
  out += serializeJson(data);
  out += "\n\n";
  return out;
}

}  // namespace vellam
