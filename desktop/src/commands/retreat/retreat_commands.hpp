#pragma once
// "retreat_begin" ({shieldQuote?}) and "retreat_end" on the calling window, both null on
// success. A retreat also ends when the page of its window goes away (reload, navigation,
// crash), so a lost page never leaves the desktop locked.
#include "commands/host_services.hpp"
#include "core/command_router.hpp"

namespace vellam {

void registerRetreatCommands(CommandRegistry& registry, HostServices& host);

}  // namespace vellam
