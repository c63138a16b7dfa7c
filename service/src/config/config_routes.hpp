#pragma once
// The remote configuration route.
#include "config/config_service.hpp"
#include "http/router.hpp"

namespace vellam {

void registerConfigRoutes(Router& router, ConfigService& config);

}  // namespace vellam
