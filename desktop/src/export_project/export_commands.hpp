#pragma once
// "export_save_vellam_to_folder" ({fileName, dataBase64}): asks for a folder with the native
// picker and saves the project file there. Result: the written file's path, or null when the
// writer cancels the picker.
#include "lib/command_router.hpp"
#include "lib/host_services.hpp"

namespace vellam {

void register_export_project_commands(CommandRegistry& registry, HostServices& host);

}  // namespace vellam
