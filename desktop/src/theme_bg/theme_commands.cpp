/*
 * Registers the theme background commands: each runs one operation of a single shared ThemeStore
 * rooted at the host's theme directory and turns its StoreResult into a CommandResult. Picking
 * opens the native file dialog with image filters; a cancelled dialog succeeds with no value, and
 * a picked file is staged. A staged image is later committed or discarded.
 */
#include "theme_bg/theme_commands.hpp"

namespace vellam {
namespace {

// A failed store operation passes its error text through unchanged; on success an absent image
// becomes JSON null.
CommandResult to_command_result(const theme_bg::StoreResult& r) {
  if (!r.ok()) return CommandResult::failure(r.error);
  return CommandResult::success(theme_image_json(r.info));
}

// Built once on first use and shared by every pick; both cases of each extension are listed so
// upper-case names also pass.
const std::vector<FileFilter>& image_filters() {
  static const std::vector<FileFilter> filters{
      {"图片", {"*.jpg", "*.jpeg", "*.png", "*.webp", "*.JPG", "*.JPEG", "*.PNG", "*.WEBP"}}};
  return filters;
}

}  // namespace

nlohmann::json theme_image_json(const std::optional<theme_bg::ThemeImageInfo>& info) {
  if (!info) return nullptr;
  return {{"absolute_path", info->absolute_path}, {"file_name", info->file_name}, {"mime", info->mime}};
}

void register_theme_bg_commands(CommandRegistry& registry, HostServices& host) {
  // The const store is shared by every lambda through shared_ptr; host is captured by reference
  // and must outlive the registry.
  auto store = std::make_shared<const theme_bg::ThemeStore>(host.paths.theme_dir());

  registry.add("theme_bg_pick_staging", [&host, store](const CommandCall& call) {
    const auto picked = host.dialogs.pick_file("选择背景图片", image_filters(), call.caller_label);
    if (!picked) return CommandResult::success();
    return to_command_result(store->stage(*picked));
  });
  registry.add("theme_bg_commit_staging", [store](const CommandCall&) { return to_command_result(store->commit()); });
  registry.add("theme_bg_get_active", [store](const CommandCall&) { return to_command_result(store->active()); });
  registry.add("theme_bg_get_staging", [store](const CommandCall&) { return to_command_result(store->staging()); });
  registry.add("theme_bg_discard_staging",
               [store](const CommandCall&) { return to_command_result(store->discard_staging()); });
  registry.add("theme_bg_clear_all", [store](const CommandCall&) { return to_command_result(store->clear_all()); });
}

}  // namespace vellam
