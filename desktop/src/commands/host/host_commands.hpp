#pragma once
// Commands of the host itself: "host_open_external" ({url}: http, https, mailto or tel, handed
// to the system's default handler) and "host_boot_ready" (the page's splash is gone; feeds the
// start-up trace).
#include "commands/host_services.hpp"
#include "core/command_router.hpp"

namespace vellam {

void registerHostCommands(CommandRegistry& registry, HostServices& host);

}  // namespace vellam
