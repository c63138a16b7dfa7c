#include "config/config_service.h"

#include "config/remote_config.h"

namespace vellam {

nlohmann::json ConfigService::current() {
  StoredConfig stored{repo_.features(), repo_.configValues(), repo_.broadcasts()};
  return buildRemoteConfig(stored, accounts_.channels());
}

}  // namespace vellam
