/*
 * Exposes one ThemeStore, rooted at the theme folder, through six commands. Each store call's
 * result goes through toCommandResult, which turns an error into a failure and otherwise answers
 * the image info as JSON, or null when there is none.
 */
#include "commands/theme_bg/theme_bg_commands.hpp"

namespace vellam {
namespace {

CommandResult toCommandResult(const theme_bg::StoreResult& r) {
  if (!r.ok()) return CommandResult::failure(r.error);
  return CommandResult::success(themeImageJson(r.info));
}

const std::vector<FileFilter>& imageFilters() {
  static const std::vector<FileFilter> filters{
      {"图片", {"*.jpg", "*.jpeg", "*.png", "*.webp", "*.JPG", "*.JPEG", "*.PNG", "*.WEBP"}}};
  return filters;
}

}  // namespace

// An empty optional maps to JSON null; otherwise the answer carries the three snake_case fields.
nlohmann::json themeImageJson(const std::optional<theme_bg::ThemeImageInfo>& info) {
  if (!info) return nullptr;
  return {{"absolute_path", info->absolutePath}, {"file_name", info->fileName}, {"mime", info->mime}};
}

void registerThemeBgCommands(CommandRegistry& registry, HostServices& host) {
  // Held as const and shared by every command lambda below.
  auto store = std::make_shared<const theme_bg::ThemeStore>(host.paths.themeDir());

  registry.add("theme_bg_pick_staging", [&host, store](const CommandCall& call) {
    const auto picked = host.dialogs.pickFile("选择背景图片", imageFilters(), call.callerLabel);
    // Cancelling the picker answers null and leaves the store untouched.
    if (!picked) return CommandResult::success();
    return toCommandResult(store->stage(*picked));
  });
  registry.add("theme_bg_commit_staging", [store](const CommandCall&) { return toCommandResult(store->commit()); });
  registry.add("theme_bg_get_active", [store](const CommandCall&) { return toCommandResult(store->active()); });
  registry.add("theme_bg_get_staging", [store](const CommandCall&) { return toCommandResult(store->staging()); });
  registry.add("theme_bg_discard_staging",
               [store](const CommandCall&) { return toCommandResult(store->discardStaging()); });
  registry.add("theme_bg_clear_all", [store](const CommandCall&) { return toCommandResult(store->clearAll()); });
}

}  // namespace vellam
