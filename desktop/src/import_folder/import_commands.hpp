#pragma once
// "import_pick_folder_files" (no arguments): asks for a folder with the native picker and
// returns its manuscript files as [{name, data_base64}], or null when the writer cancels.
#include "lib/command_router.hpp"
#include "lib/host_services.hpp"

namespace vellam {

void register_import_folder_commands(CommandRegistry& registry, HostServices& host);

}  // namespace vellam
