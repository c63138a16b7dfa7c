#pragma once
// The composition root's table of command groups: every group the host offers, each added by
// its own registration function. A new group is a folder under commands/ plus one line here.
#include "commands/host_services.hpp"
#include "core/command_router.hpp"

namespace vellam::app {

void registerCommandGroups(CommandRegistry& registry, HostServices& host);

}  // namespace vellam::app
