#pragma once
// Admin group of accounts: session revoke 账号.
#include "admin/admin_commands.hpp"
#include "auth/auth_repository.hpp"

namespace vellam {

void registerAuthAdmin(AdminCommands& admin, AuthRepository& repo);

}  // namespace vellam
