/*
 * Registers three export commands that share one flow. Each reads the file name and Base64 data,
 * asks the native folder picker parented to the caller's window, and saves through saveExport. A
 * cancelled picker answers success with no value, and a written file answers its path passed
 * through repairUtf8. The project file export applies no file-ending kind, while the chapter and
 * book exports each use their own.
 */
#include "commands/export/export_commands.hpp"

#include "core/export_file.hpp"
#include "core/json_args.hpp"
#include "core/utf8_text.hpp"

namespace vellam {

void registerExportCommands(CommandRegistry& registry, HostServices& host) {
  registry.add("export_save_vellam_to_folder", [&host](const CommandCall& call) {
    const std::string fileName = requireString(call.args, "fileName");
    const std::string data = requireString(call.args, "dataBase64");
    const auto folder = host.dialogs.pickFolder("选择项目文件导出文件夹", call.callerLabel);
    if (!folder) return CommandResult::success();
    const auto written = export_project::saveExport(*folder, fileName, data);
    if (!written.ok()) return CommandResult::failure(written.error);
    return CommandResult::success(repairUtf8(written.path.string()));
  });

  // Exports with a fixed set of file endings: a refused name fails before the writer is asked for a folder.
  const auto addKindExport = [&registry, &host](const char* command, const char* dialogTitle,
                                           const export_project::ExportKind& kind) {
    registry.add(command, [&host, dialogTitle, &kind](const CommandCall& call) {
      const std::string fileName = requireString(call.args, "fileName");
      const std::string data = requireString(call.args, "dataBase64");
      // Checking the name first means a refused ending fails without any picker appearing;
      // saveExport is still given the kind for the write itself.
      if (const auto name = export_project::exportFileName(fileName, kind); !name.ok()) {
        return CommandResult::failure(name.error);
      }
      const auto folder = host.dialogs.pickFolder(dialogTitle, call.callerLabel);
      if (!folder) return CommandResult::success();
      const auto written = export_project::saveExport(*folder, fileName, data, kind);
      if (!written.ok()) return CommandResult::failure(written.error);
      return CommandResult::success(repairUtf8(written.path.string()));
    });
  };
  addKindExport("export_save_chapters_to_folder", "选择正文导出文件夹", export_project::chapterTextKind());
  addKindExport("export_save_book_to_folder", "选择整书导出文件夹", export_project::bookKind());
}

}  // namespace vellam
