#pragma once
// Serves the remote configuration document from memory, with the sign-in
// channel section supplied by the accounts domain. Each admin change bumps the
// stored change counter (one row); the document is rebuilt when the counter has
// moved. Between checks of the counter the held document is served without
// touching the database, for at most kConfigFreshness, so every instance over
// the same database serves a change within that time.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "config/config_repository.hpp"
#include "http/reply.hpp"

namespace vellam {

inline constexpr std::chrono::milliseconds kConfigFreshness{2};

class ConfigService {
 public:
  ConfigService(ConfigRepository& repo, std::function<nlohmann::json()> authChannels)
      : repo_(repo), authChannels_(std::move(authChannels)) {}

  // The current document, serialized, after checking the counter (reaches the database).
  std::shared_ptr<const std::string> current();
  Reply get() { return Reply::okSerialized(current()); }
  // The held document while it is fresh; never blocks.
  std::optional<Reply> getFromMemory();

 private:
  ConfigRepository& repo_;
  std::function<nlohmann::json()> authChannels_;
  std::mutex mu_;
  std::optional<int64_t> cachedVersion_;
  std::chrono::steady_clock::time_point checkedAt_{};
  std::shared_ptr<const std::string> cached_;
};

}  // namespace vellam
