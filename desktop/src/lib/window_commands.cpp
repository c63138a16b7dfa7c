/*
 * Registers window commands from two tables plus three single handlers. Every command targets the
 * window named by an optional "label" argument, defaulting to the caller's own window. Action
 * commands apply a WindowAction and return null. Query commands return a value, or null when the
 * window system has none for that label.
 */
#include "lib/window_commands.hpp"

#include "lib/json_args.hpp"

namespace vellam {
namespace {

std::string target_label(const CommandCall& call) {
  // A null label counts as absent, so it also falls back to the caller.
  return optional_string(call.args, "label").value_or(call.caller_label);
}

nlohmann::json size_json(PhysicalSize s) { return {{"width", s.width}, {"height", s.height}}; }
nlohmann::json point_json(PhysicalPoint p) { return {{"x", p.x}, {"y", p.y}}; }

template <typename T>
nlohmann::json or_null(const std::optional<T>& v) {
  // An empty optional becomes JSON null rather than an error.
  return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

}  // namespace

void register_window_commands(CommandRegistry& registry, HostServices& host) {
  WindowSystem& windows = host.windows;
  const std::pair<const char*, WindowAction> actions[] = {
      {"window:minimize", WindowAction::Minimize},
      {"window:maximize", WindowAction::Maximize},
      {"window:unmaximize", WindowAction::Unmaximize},
      {"window:toggle_maximize", WindowAction::ToggleMaximize},
      {"window:close", WindowAction::Close},
      {"window:start_dragging", WindowAction::StartDragging},
  };
  for (const auto& [name, action] : actions) {
    // `action = action` copies the structured binding into the closure, because structured
    // bindings cannot be captured directly before C++20.
    registry.add(name, [&windows, action = action](const CommandCall& call) {
      windows.apply(target_label(call), action);
      return CommandResult::success();
    });
  }

  registry.add("window:set_always_on_top", [&windows](const CommandCall& call) {
    windows.set_always_on_top(target_label(call), require_bool(call.args, "value"));
    return CommandResult::success();
  });
  registry.add("window:is_maximized", [&windows](const CommandCall& call) {
    return CommandResult::success(or_null(windows.is_maximized(target_label(call))));
  });
  registry.add("window:is_always_on_top", [&windows](const CommandCall& call) {
    return CommandResult::success(or_null(windows.is_always_on_top(target_label(call))));
  });

  using Pick = nlohmann::json (*)(const WindowGeometry&);
  // Captureless lambdas convert to the function pointer Pick, so one table holds all four field
  // selectors.
  const std::pair<const char*, Pick> geometry_queries[] = {
      {"window:inner_size", [](const WindowGeometry& g) { return size_json(g.inner_size); }},
      {"window:outer_size", [](const WindowGeometry& g) { return size_json(g.outer_size); }},
      {"window:inner_position", [](const WindowGeometry& g) { return point_json(g.inner_position); }},
      {"window:outer_position", [](const WindowGeometry& g) { return point_json(g.outer_position); }},
  };
  for (const auto& [name, pick] : geometry_queries) {
    registry.add(name, [&windows, pick = pick](const CommandCall& call) {
      // Makes one geometry call per query. The chosen field becomes {width, height} or {x, y}, or
      // null when no geometry is known.
      const auto g = windows.geometry(target_label(call));
      return CommandResult::success(g ? pick(*g) : nlohmann::json(nullptr));
    });
  }
}

}  // namespace vellam
