#include "common/log.hpp"

#include <cstdio>
#include <mutex>

#include "common/time.hpp"

namespace vellam::log {

void write(std::string_view level, std::string_view event, nlohmann::json fields) {
  static std::mutex mu;
  nlohmann::json line = nlohmann::json::object();
  line["ts"] = isoTime(nowMs());
  line["level"] = level;
  line["event"] = event;
  for (auto& [k, v] : fields.items()) line[k] = std::move(v);
  const std::string text =
      line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::lock_guard lock(mu);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace vellam::log
