#pragma once
// Account routes under /api/v1/user/.
#include "auth/account_service.hpp"
#include "http/router.hpp"

namespace vellam {

void registerAuthRoutes(Router& router, AccountService& accounts);

}  // namespace vellam
