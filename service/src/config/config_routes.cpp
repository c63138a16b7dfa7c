/*
 * Binds GET /api/v1/client/config to ConfigService::get, and passes getFromMemory as the route's
 * fromMemory option.
 */
#include "config/config_routes.hpp"

namespace vellam {

void registerConfigRoutes(Router& router, ConfigService& config) {
  RouteOptions options;
  options.fromMemory = [&config](const RequestContext&) { return config.getFromMemory(); };
  router.add(Method::Get, "/api/v1/client/config", [&config](const RequestContext&) { return config.get(); },
             std::move(options));
}

}  // namespace vellam
