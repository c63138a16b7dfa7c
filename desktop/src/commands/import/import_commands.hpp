#pragma once
// "import_pick_folder_files" (no arguments): asks for a folder with the native picker and
// returns its manuscript files as [{name, data_base64}], or null when the writer cancels.
#include "commands/host_services.hpp"
#include "core/command_router.hpp"

namespace vellam {

void registerImportCommands(CommandRegistry& registry, HostServices& host);

}  // namespace vellam
