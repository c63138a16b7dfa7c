#pragma once
// Remembered passwords: "secret_get" ({service, account} -> string or null), "secret_set"
// ({service, account, secret} -> null) and "secret_delete" ({service, account} -> null). Only
// the application's own identifier is accepted as service; the result of
// "secret_get" is registered as secret, so it never reaches any log.
#include "commands/host_services.hpp"
#include "core/command_router.hpp"

namespace vellam {

void registerSecretCommands(CommandRegistry& registry, HostServices& host);

}  // namespace vellam
