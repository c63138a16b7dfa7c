/*
 * Registers the project-export command. It reads the file name and base64 data, lets the writer
 * pick a folder, and hands the write to save_export.
 */
#include "export_project/export_commands.hpp"

#include "export_project/export_file.hpp"
#include "lib/json_args.hpp"
#include "lib/utf8_text.hpp"

namespace vellam {

void register_export_project_commands(CommandRegistry& registry, HostServices& host) {
  registry.add("export_save_vellam_to_folder", [&host](const CommandCall& call) {
    const std::string file_name = require_string(call.args, "fileName");
    const std::string data = require_string(call.args, "dataBase64");
    const auto folder = host.dialogs.pick_folder("选择项目文件导出文件夹", call.caller_label);
    // Cancelling the picker is not a failure; it returns success with a null value.
    if (!folder) return CommandResult::success();
    const auto written = export_project::save_export(*folder, file_name, data);
    if (!written.ok()) return CommandResult::failure(written.error);
    // The path goes into the JSON reply, and file system paths need not be valid UTF-8, so it is
    // repaired first.
    return CommandResult::success(repair_utf8(written.path.string()));
  });
}

}  // namespace vellam
