#pragma once
// "export_save_vellam_to_folder" ({fileName, dataBase64}): asks for a folder with the native
// picker and saves the project file there. Result: the written file's path, or null when the
// writer cancels the picker.
#include "commands/host_services.hpp"
#include "core/command_router.hpp"

namespace vellam {

void registerExportCommands(CommandRegistry& registry, HostServices& host);

}  // namespace vellam
