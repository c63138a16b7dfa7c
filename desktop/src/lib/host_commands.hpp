#pragma once
// Commands of the host itself: "host:open_external" ({url}: http, https, mailto or tel, handed
// to the system's default handler) and "host:boot_ready" (the page's splash is gone; feeds the
// start-up trace).
#include "lib/command_router.hpp"
#include "lib/host_services.hpp"

namespace vellam {

void register_host_commands(CommandRegistry& registry, HostServices& host);

}  // namespace vellam
