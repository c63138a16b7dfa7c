/*
 * Registers the three backup commands on top of BackupStore. Each call reads its arguments and
 * gets a store from storeFor, which refuses unless the caller is the main window and the host
 * knows a data folder. The store's Outcome then becomes the command result. Save and list answer
 * the project's backup list as entriesValue shapes it; read answers the raw bytes Base64-encoded,
 * with the file name echoed back.
 */
#include "commands/backups/backup_commands.hpp"

#include <optional>

#include "commands/backups/backup_route.hpp"
#include "commands/backups/backup_store.hpp"
#include "core/base64.hpp"
#include "core/json_args.hpp"

namespace vellam {
namespace {

constexpr const char* kMainWindow = "studio";

CommandResult listResult(const backups::Outcome<std::vector<backups::BackupEntry>>& r) {
  if (!r.ok()) return CommandResult::failure(r.error);
  return CommandResult::success(backups::entriesValue(r.value));
}

}  // namespace

void registerBackupCommands(CommandRegistry& registry, HostServices& host) {
  // The store of the call, or the refusal: other windows and a host without a data folder get none.
  const auto storeFor = [&host](const CommandCall& call, std::string& refusal) -> std::optional<backups::BackupStore> {
    if (call.callerLabel != kMainWindow) {
      refusal = "只有主窗口可以管理备份";
      return std::nullopt;
    }
    if (host.paths.appData.empty()) {
      refusal = "找不到用户数据文件夹，无法使用自动备份";
      return std::nullopt;
    }
    return backups::BackupStore(host.paths.appData / "backups");
  };

  registry.add("backup_save_project", [storeFor](const CommandCall& call) {
    const std::string projectId = requireString(call.args, "projectId");
    const std::string data = requireString(call.args, "dataBase64");
    std::string refusal;
    const auto store = storeFor(call, refusal);
    if (!store) return CommandResult::failure(refusal);
    // The decoded buffer outlives the save call, so the string_view over its bytes stays valid
    // while the writer uses it.
    const Base64Decoded decoded = base64Decode(data);
    if (!decoded.ok()) return CommandResult::failure(decoded.error);
    return listResult(store->save(projectId, std::string_view(reinterpret_cast<const char*>(decoded.bytes.data()), decoded.bytes.size())));
  });

  registry.add("backup_list_project", [storeFor](const CommandCall& call) {
    const std::string projectId = requireString(call.args, "projectId");
    std::string refusal;
    const auto store = storeFor(call, refusal);
    if (!store) return CommandResult::failure(refusal);
    return listResult(store->list(projectId));
  });

  registry.add("backup_read_project", [storeFor](const CommandCall& call) {
    const std::string projectId = requireString(call.args, "projectId");
    const std::string fileName = requireString(call.args, "fileName");
    std::string refusal;
    const auto store = storeFor(call, refusal);
    if (!store) return CommandResult::failure(refusal);
    const auto read = store->read(projectId, fileName);
    if (!read.ok()) return CommandResult::failure(read.error);
    return CommandResult::success({{"file_name", fileName}, {"data_base64", base64Encode(read.value)}});
  });
}

}  // namespace vellam
