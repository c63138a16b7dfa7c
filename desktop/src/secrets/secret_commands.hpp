#pragma once
// Remembered passwords: "secret_get" ({service, account} -> string or null), "secret_set"
// ({service, account, secret} -> null) and "secret_delete" ({service, account} -> null). Only
// the application's own identifier is accepted as service; results never reach any log.
#include <string_view>

#include "lib/command_router.hpp"
#include "lib/host_services.hpp"

namespace vellam {

// Commands whose results must not be written to any log.
bool is_secret_command(std::string_view name);

void register_secrets_commands(CommandRegistry& registry, HostServices& host);

}  // namespace vellam
