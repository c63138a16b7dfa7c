#pragma once
// Admin groups of the remote configuration: feature, maintenance, announcement, broadcast.
#include "admin/admin_commands.hpp"
#include "config/config_repository.hpp"

namespace vellam {

void registerConfigAdmin(AdminCommands& admin, ConfigRepository& repo);

}  // namespace vellam
