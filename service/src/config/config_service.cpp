#include "config/config_service.hpp"

#include "config/remote_config.hpp"

namespace vellam {

nlohmann::json ConfigService::current() {
  StoredConfig stored{repo_.features(), repo_.configValues(), repo_.broadcasts()};
  return buildRemoteConfig(stored, authChannels_());
}

}  // namespace vellam
