/*
 * Registers the window_<op> commands from two tables. One holds plain actions that apply a
 * WindowAction; the other holds geometry queries that each pick one part of the window's geometry.
 * Every command targets the label argument, or the calling window when it is absent. Queries
 * answer null when the window system returns nothing for that label.
 */
#include "commands/window/window_commands.hpp"

#include "core/json_args.hpp"

namespace vellam {
namespace {

std::string targetLabel(const CommandCall& call) {
  // An explicit label lets one page act on another window; the caller's own label is the default.
  return optionalString(call.args, "label").value_or(call.callerLabel);
}

nlohmann::json sizeJson(PhysicalSize s) { return {{"width", s.width}, {"height", s.height}}; }
nlohmann::json pointJson(PhysicalPoint p) { return {{"x", p.x}, {"y", p.y}}; }

template <typename T>
nlohmann::json orNull(const std::optional<T>& v) {
  return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

}  // namespace

void registerWindowCommands(CommandRegistry& registry, HostServices& host) {
  WindowSystem& windows = host.windows;
  const std::pair<const char*, WindowAction> actions[] = {
      {"window_minimize", WindowAction::Minimize},
      {"window_maximize", WindowAction::Maximize},
      {"window_unmaximize", WindowAction::Unmaximize},
      {"window_toggle_maximize", WindowAction::ToggleMaximize},
      {"window_close", WindowAction::Close},
      {"window_start_dragging", WindowAction::StartDragging},
  };
  for (const auto& [name, action] : actions) {
    // The init-capture copies the structured binding into the lambda, because the table is a local
    // array that is gone once registration ends.
    registry.add(name, [&windows, action = action](const CommandCall& call) {
      windows.apply(targetLabel(call), action);
      return CommandResult::success();
    });
  }

  registry.add("window_set_always_on_top", [&windows](const CommandCall& call) {
    windows.setAlwaysOnTop(targetLabel(call), requireBool(call.args, "value"));
    return CommandResult::success();
  });
  registry.add("window_is_maximized", [&windows](const CommandCall& call) {
    return CommandResult::success(orNull(windows.isMaximized(targetLabel(call))));
  });
  registry.add("window_is_always_on_top", [&windows](const CommandCall& call) {
    return CommandResult::success(orNull(windows.isAlwaysOnTop(targetLabel(call))));
  });

  using Pick = nlohmann::json (*)(const WindowGeometry&);
  // The lambdas capture nothing, so each converts to the plain function pointer Pick stored in its
  // row.
  const std::pair<const char*, Pick> geometryQueries[] = {
      {"window_inner_size", [](const WindowGeometry& g) { return sizeJson(g.innerSize); }},
      {"window_outer_size", [](const WindowGeometry& g) { return sizeJson(g.outerSize); }},
      {"window_inner_position", [](const WindowGeometry& g) { return pointJson(g.innerPosition); }},
      {"window_outer_position", [](const WindowGeometry& g) { return pointJson(g.outerPosition); }},
  };
  for (const auto& [name, pick] : geometryQueries) {
    registry.add(name, [&windows, pick = pick](const CommandCall& call) {
      const auto g = windows.geometry(targetLabel(call));
      return CommandResult::success(g ? pick(*g) : nlohmann::json(nullptr));
    });
  }
}

}  // namespace vellam
