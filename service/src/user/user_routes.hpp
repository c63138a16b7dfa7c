/*
 * Declares the hook that adds the user-center endpoints to a router.
 */
#pragma once
#include "http/router.hpp"
#include "user/user_service.hpp"

namespace vellam {

void registerUserRoutes(Router& router, UserService& users);

}  // namespace vellam
