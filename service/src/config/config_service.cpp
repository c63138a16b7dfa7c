#include "config/config_service.hpp"

#include <algorithm>

#include "config/remote_config.hpp"

namespace vellam {

std::shared_ptr<const std::string> ConfigService::current() {
  const auto checkedAt = std::chrono::steady_clock::now();
  const int64_t version = repo_.changeCounter();
  std::lock_guard lock(mu_);
  checkedAt_ = std::max(checkedAt_, checkedAt);
  if (cachedVersion_ != version) {
    // Read after the counter: a change landing meanwhile moves it again and is picked up next time.
    StoredConfig stored{repo_.features(), repo_.configValues(), repo_.broadcasts()};
    cached_ = std::make_shared<const std::string>(serializeJson(buildRemoteConfig(stored, authChannels_())));
    cachedVersion_ = version;
  }
  return cached_;
}

std::optional<Reply> ConfigService::getFromMemory() {
  std::lock_guard lock(mu_);
  if (!cached_ || std::chrono::steady_clock::now() - checkedAt_ >= kConfigFreshness) return std::nullopt;
  return Reply::okSerialized(cached_);
}

}  // namespace vellam
