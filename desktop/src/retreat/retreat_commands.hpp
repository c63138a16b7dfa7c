#pragma once
// "retreat_begin" ({shieldQuote?}) and "retreat_end" on the calling window, both null on
// success. A retreat also ends when the page of its window goes away (reload, navigation,
// crash), so a lost page never leaves the desktop locked.
#include "lib/command_router.hpp"
#include "lib/host_services.hpp"

namespace vellam {

void register_retreat_commands(CommandRegistry& registry, HostServices& host);

}  // namespace vellam
