#pragma once
// Detached windows the page opens: the module windows `open_module_popout` and the two tool
// windows (`open_correct_tool`, `open_char_draft_tool`, their close, is-open and bounds
// commands). One window per label; opening an open one brings it forward.
#include "commands/host_services.hpp"

namespace vellam {

void registerToolWindowCommands(CommandRegistry& registry, HostServices& host);

}  // namespace vellam
