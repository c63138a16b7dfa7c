#include "config/config_routes.hpp"

namespace vellam {

void registerConfigRoutes(Router& router, ConfigService& config) {
  router.add(Method::Get, "/api/v1/client/config", [&config](const RequestContext&) { return config.get(); });
}

}  // namespace vellam
