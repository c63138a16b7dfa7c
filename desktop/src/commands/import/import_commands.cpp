/*
 * Registers the folder import: the writer picks a folder, collectFolderFiles reads it, and each
 * file becomes {name, data_base64}; a cancelled picker answers null.
 */
#include "commands/import/import_commands.hpp"

#include "core/folder_files.hpp"

namespace vellam {

void registerImportCommands(CommandRegistry& registry, HostServices& host) {
  registry.add("import_pick_folder_files", [&host](const CommandCall& call) {
    const auto folder = host.dialogs.pickFolder("选择导入文件夹", call.callerLabel);
    if (!folder) return CommandResult::success();
    const auto collected = import_folder::collectFolderFiles(*folder);
    if (!collected.ok()) return CommandResult::failure(collected.error);
    nlohmann::json files = nlohmann::json::array();
    for (const auto& f : collected.files) {
      nlohmann::json file = {{"name", f.name}, {"data_base64", f.dataBase64}};
      // A skipped file still appears, marked skipped and carrying its size, so the page can tell
      // the writer which files were left out.
      if (f.skipped) {
        file["skipped"] = true;
        file["size"] = f.size;
      }
      files.push_back(std::move(file));
    }
    return CommandResult::success(std::move(files));
  });
}

}  // namespace vellam
