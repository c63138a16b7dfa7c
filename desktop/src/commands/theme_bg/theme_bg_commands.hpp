#pragma once
// The theme image commands over the store in the application data folder's "theme" folder:
// theme_bg_pick_staging (native picker, then stage), theme_bg_commit_staging,
// theme_bg_get_active, theme_bg_get_staging (each: ThemeImageInfo or null),
// theme_bg_discard_staging and theme_bg_clear_all (null).
#include "commands/host_services.hpp"
#include "core/command_router.hpp"
#include "core/theme_store.hpp"

namespace vellam {

nlohmann::json themeImageJson(const std::optional<theme_bg::ThemeImageInfo>& info);

void registerThemeBgCommands(CommandRegistry& registry, HostServices& host);

}  // namespace vellam
