#pragma once
// Automatic backups of projects, kept under the user's data folder (`<appData>/backups`). Only
// the main window may call these.
// "backup_save_project" ({projectId, dataBase64}): writes the project file as a new backup and
//   rotates; result: the project's backups, newest first, [{file_name, saved_at, size}].
// "backup_list_project" ({projectId}): the same list.
// "backup_read_project" ({projectId, fileName}): the backup's bytes as {file_name, data_base64}.
#include "commands/host_services.hpp"
#include "core/command_router.hpp"

namespace vellam {

void registerBackupCommands(CommandRegistry& registry, HostServices& host);

}  // namespace vellam
