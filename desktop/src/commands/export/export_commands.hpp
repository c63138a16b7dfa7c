#pragma once
// "export_save_vellam_to_folder" ({fileName, dataBase64}): asks for a folder with the native
// picker and saves the project file there. Result: the written file's path, or null when the
// writer cancels the picker.
// "export_save_chapters_to_folder" ({fileName, dataBase64}): the same for exported chapter text;
// the name must end in ".txt" or ".zip" and is refused before any picker shows otherwise.
#include "commands/host_services.hpp"
#include "core/command_router.hpp"

namespace vellam {

void registerExportCommands(CommandRegistry& registry, HostServices& host);

}  // namespace vellam
