/*
 * Fills the host's command registry from every command group in one place. registerCommandGroups
 * is handed to the GTK host as its registration callback. It calls each group's registration
 * function with the same registry and host services, and each call only adds that group's
 * commands.
 */
#include "app/command_groups.hpp"

#include "commands/backups/backup_commands.hpp"
#include "commands/export/export_commands.hpp"
#include "commands/host/host_commands.hpp"
#include "commands/import/import_commands.hpp"
#include "commands/mirror/mirror_commands.hpp"
#include "commands/retreat/retreat_commands.hpp"
#include "commands/secrets/secret_commands.hpp"
#include "commands/theme_bg/theme_bg_commands.hpp"
#include "commands/tool_windows/tool_window_commands.hpp"
#include "commands/window/window_commands.hpp"

namespace vellam::app {

void registerCommandGroups(CommandRegistry& registry, HostServices& host) {
  registerWindowCommands(registry, host);
  registerHostCommands(registry, host);
  registerRetreatCommands(registry, host);
  registerThemeBgCommands(registry, host);
  registerSecretCommands(registry, host);
  registerExportCommands(registry, host);
  registerBackupCommands(registry, host);
  registerImportCommands(registry, host);
  registerMirrorCommands(registry, host);
  registerToolWindowCommands(registry, host);
}

}  // namespace vellam::app
