/*
 * Registers the mirror folder commands over one FolderGrants store, kept in mirror-folders.json in
 * the application data folder. Picking a folder hands out an id from those grants. Every later
 * command turns the id back into a path with requireFolder, checks the batch, runs each entry
 * through the granted_folder helpers and collects one JSON result per entry, so one bad file does
 * not fail the others. Malformed arguments throw ArgumentError and fail the whole call; in
 * mirror_write_files, a bad entry throws after the entries before it have already been written.
 */
#include "commands/mirror/mirror_commands.hpp"

#include <memory>

#include "core/base64.hpp"
#include "core/folder_grants.hpp"
#include "core/granted_folder.hpp"
#include "core/json_args.hpp"
#include "core/utf8_text.hpp"

namespace vellam {
namespace {

namespace gf = granted_folder;

// Upper bound on entries per call, checked before any entry is processed: a call with 10001 paths
// fails whole instead of being cut short.
constexpr std::size_t kMaxBatch = 10000;

// Turns the folderId argument back into the granted path. An unknown id and an unusable folder get
// different messages, and both throw, so the command produces no per-entry results at all.
std::filesystem::path requireFolder(const FolderGrants& grants, const nlohmann::json& args) {
  const auto folder = grants.folder(requireString(args, "folderId"));
  if (!folder) throw ArgumentError("存储文件夹未授权，请重新选择文件夹");
  if (!gf::usable(*folder)) throw ArgumentError("存储文件夹不可用，请重新选择文件夹");
  return *folder;
}

// Requires a JSON array of strings. The size check runs before the copy loop, and the first
// non-string element throws, so no partial list comes back. An empty array is accepted and gives
// an empty result.
std::vector<std::string> requirePaths(const nlohmann::json& args) {
  const auto it = args.find("paths");
  if (it == args.end() || !it->is_array()) throw ArgumentError("缺少参数 paths");
  if (it->size() > kMaxBatch) throw ArgumentError("一次处理的文件过多");
  std::vector<std::string> paths;
  for (const auto& p : *it) {
    if (!p.is_string()) throw ArgumentError("参数 paths 必须是文本列表");
    paths.push_back(p.get<std::string>());
  }
  return paths;
}

// The error key is added only when the helper reported one; entries without a problem carry just
// the four stat fields.
nlohmann::json statJson(const std::string& path, const gf::Stat& st) {
  nlohmann::json out{{"path", path}, {"exists", st.exists}, {"size", st.size}, {"mtime_ms", st.mtimeMs}};
  if (!st.error.empty()) out["error"] = st.error;
  return out;
}

// The display name is the last path component, repaired to valid UTF-8. When that component is
// empty (a root such as "/" or a path ending in a separator), the whole path is used instead.
std::string folderName(const std::filesystem::path& folder) {
  const std::string name = repairUtf8(folder.filename().string());
  return name.empty() ? repairUtf8(folder.string()) : name;
}

}  // namespace

void registerMirrorCommands(CommandRegistry& registry, HostServices& host) {
  // With no appData folder known, an empty path is handed to FolderGrants instead of a store file.
  const auto store = host.paths.appData.empty() ? std::filesystem::path() : host.paths.appData / "mirror-folders.json";
  // Shared by every lambda below, so all commands see the same grants.
  auto grants = std::make_shared<FolderGrants>(store);

  registry.add("mirror_pick_folder", [&host, grants](const CommandCall& call) {
    // Cancelling answers success with no value. A picked folder that is not usable is refused
    // before grant runs, so no id is handed out for it.
    const auto folder = host.dialogs.pickFolder("选择正文存储文件夹", call.callerLabel);
    if (!folder) return CommandResult::success();
    if (!gf::usable(*folder)) return CommandResult::failure("未获得文件夹写入权限");
    return CommandResult::success({{"folder_id", grants->grant(*folder)}, {"name", folderName(*folder)}});
  });

  registry.add("mirror_folder_status", [grants](const CommandCall& call) {
    // Unlike requireFolder, this never throws for an unknown id: it answers usable false with an
    // empty name.
    const auto folder = grants->folder(requireString(call.args, "folderId"));
    if (!folder) return CommandResult::success({{"usable", false}, {"name", ""}});
    return CommandResult::success({{"usable", gf::usable(*folder)}, {"name", folderName(*folder)}});
  });

  registry.add("mirror_stat_files", [grants](const CommandCall& call) {
    const auto root = requireFolder(*grants, call.args);
    nlohmann::json out = nlohmann::json::array();
    for (const auto& path : requirePaths(call.args)) out.push_back(statJson(path, gf::statFile(root, path)));
    return CommandResult::success(std::move(out));
  });

  registry.add("mirror_read_files", [grants](const CommandCall& call) {
    const auto root = requireFolder(*grants, call.args);
    nlohmann::json out = nlohmann::json::array();
    for (const auto& path : requirePaths(call.args)) {
      const gf::Read read = gf::readFile(root, path);
      // data_base64 starts as null and is set only when bytes were read. A missing file therefore
      // gives null, with or without an error key.
      nlohmann::json entry{{"path", path}, {"data_base64", nullptr}};
      if (read.bytes) entry["data_base64"] = base64Encode(*read.bytes);
      if (!read.error.empty()) entry["error"] = read.error;
      out.push_back(std::move(entry));
    }
    return CommandResult::success(std::move(out));
  });

  registry.add("mirror_write_files", [grants](const CommandCall& call) {
    const auto root = requireFolder(*grants, call.args);
    const auto files = call.args.find("files");
    if (files == call.args.end() || !files->is_array()) throw ArgumentError("缺少参数 files");
    if (files->size() > kMaxBatch) throw ArgumentError("一次处理的文件过多");
    nlohmann::json out = nlohmann::json::array();
    for (const auto& file : *files) {
      if (!file.is_object()) throw ArgumentError("参数 files 的每一项必须是对象");
      const std::string path = requireString(file, "path");
      // A decode failure becomes this entry's error and skips the write; the later entries still
      // go ahead.
      const Base64Decoded decoded = base64Decode(requireString(file, "dataBase64"));
      gf::Stat st;
      if (!decoded.ok()) {
        st.error = decoded.error;
      } else {
        // The decoded bytes are viewed as chars without a copy; the view is used only for the
        // length of this call.
        st = gf::writeFile(root, path, std::string_view(reinterpret_cast<const char*>(decoded.bytes.data()), decoded.bytes.size()));
      }
      nlohmann::json entry = statJson(path, st);
      // The write result reuses statJson but drops exists and adds ok, which is true exactly when
      // no error was reported.
      entry.erase("exists");
      entry["ok"] = st.error.empty();
      out.push_back(std::move(entry));
    }
    return CommandResult::success(std::move(out));
  });

  registry.add("mirror_remove_files", [grants](const CommandCall& call) {
    const auto root = requireFolder(*grants, call.args);
    nlohmann::json out = nlohmann::json::array();
    for (const auto& path : requirePaths(call.args)) {
      // removeFile reports failure as a non-empty string; an empty string means success.
      const std::string error = gf::removeFile(root, path);
      nlohmann::json entry{{"path", path}, {"ok", error.empty()}};
      if (!error.empty()) entry["error"] = error;
      out.push_back(std::move(entry));
    }
    return CommandResult::success(std::move(out));
  });
}

}  // namespace vellam
