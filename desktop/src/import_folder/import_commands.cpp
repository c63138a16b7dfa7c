/*
 * Registers the folder-import command. The writer picks a folder, collect_folder_files reads it,
 * and each collected file becomes a {name, data_base64} object in a JSON array.
 */
#include "import_folder/import_commands.hpp"

#include "import_folder/folder_files.hpp"

namespace vellam {

void register_import_folder_commands(CommandRegistry& registry, HostServices& host) {
  registry.add("import_pick_folder_files", [&host](const CommandCall& call) {
    const auto folder = host.dialogs.pick_folder("选择导入文件夹", call.caller_label);
    // Cancelling gives success with null, which the page can tell apart from an empty array.
    if (!folder) return CommandResult::success();
    const auto collected = import_folder::collect_folder_files(*folder);
    if (!collected.ok()) return CommandResult::failure(collected.error);
    nlohmann::json files = nlohmann::json::array();
    for (const auto& f : collected.files) files.push_back({{"name", f.name}, {"data_base64", f.data_base64}});
    return CommandResult::success(std::move(files));
  });
}

}  // namespace vellam
