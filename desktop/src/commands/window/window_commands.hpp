#pragma once
// The built-in window operations, commands named "window_<op>". Each acts on the window named
// by argument `label` (the calling window when left out); a window that does not exist makes
// the operation succeed without effect, and queries answer null.
#include "commands/host_services.hpp"
#include "core/command_router.hpp"

namespace vellam {

void registerWindowCommands(CommandRegistry& registry, HostServices& host);

}  // namespace vellam
