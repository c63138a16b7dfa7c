#pragma once
// The built-in window operations, commands named "window:<op>". Each acts on the window named
// by argument `label` (the calling window when left out); a window that does not exist makes
// the operation succeed without effect, and queries answer null.
#include "lib/command_router.hpp"
#include "lib/host_services.hpp"

namespace vellam {

void register_window_commands(CommandRegistry& registry, HostServices& host);

}  // namespace vellam
