#pragma once
// Serves the remote configuration document from what is stored, with the
// sign-in channel section supplied by the accounts domain.
#include <functional>

#include <nlohmann/json.hpp>

#include "config/config_repository.hpp"
#include "http/reply.hpp"

namespace vellam {

class ConfigService {
 public:
  ConfigService(ConfigRepository& repo, std::function<nlohmann::json()> authChannels)
      : repo_(repo), authChannels_(std::move(authChannels)) {}

  nlohmann::json current();
  Reply get() { return Reply::ok(current()); }

 private:
  ConfigRepository& repo_;
  std::function<nlohmann::json()> authChannels_;
};

}  // namespace vellam
