/*
 * Opens, closes and places the detached windows: one module popout per tab label and two fixed
 * tool windows. registerTool gives each tool window its open, close, is-open and bounds commands.
 * Every open first resolves the page URL with resolvePageAddress and fails with its error when
 * that fails. A window that already exists is raised instead of created again. Module popouts also
 * get an AspectLock tied to their resize events, which asks for a corrected size whenever a resize
 * breaks the ratio.
 */
#include "commands/tool_windows/tool_window_commands.hpp"

#include <memory>

#include "core/aspect_lock.hpp"
#include "core/detached_windows.hpp"
#include "core/json_args.hpp"

namespace vellam {
namespace {

// Show and unminimize come before focus, so a hidden or minimized window is visible before it
// receives focus.
void raise(WindowSystem& windows, const std::string& label) {
  windows.apply(label, WindowAction::Show);
  windows.apply(label, WindowAction::Unminimize);
  windows.apply(label, WindowAction::Focus);
}

// The `project` parameter of a page address, as written (empty when absent).
std::string projectParam(const std::string& url) {
  const auto q = url.find('?');
  if (q == std::string::npos) return {};
  const std::string query = url.substr(q + 1, url.find('#', q) - q - 1);
  // The bound start <= size lets an empty last pair (after a trailing '&') be examined. After the
  // last pair, start becomes size+1 and the loop stops.
  for (std::size_t start = 0; start <= query.size();) {
    const std::size_t end = std::min(query.find('&', start), query.size());
    const std::string pair = query.substr(start, end - start);
    if (pair.rfind("project=", 0) == 0) return pair.substr(8);
    start = end + 1;
  }
  return {};
}

CommandResult openModulePopout(HostServices& host, const CommandCall& call) {
  const std::string tab = requireString(call.args, "tab");
  const auto known = findModulePopoutTab(tab);
  if (!known) return CommandResult::failure("未知的功能区：" + tab);
  const PageAddress address = resolvePageAddress(host.config, requireString(call.args, "url"));
  if (!address.url) return CommandResult::failure(address.error);
  // The label is the prefix plus the tab name, so each known tab has at most one window.
  const std::string label = std::string(kModulePopoutPrefix) + tab;
  WindowSystem& windows = host.windows;
  if (windows.exists(label)) {
    // Open already: it follows the project the main window has open now.
    const auto current = windows.currentUrl(label);
    // Navigates only when the project differs, so reopening with the same project keeps the page
    // as it is. When the current URL cannot be read, the window is only raised.
    if (current && projectParam(*current) != projectParam(*address.url)) windows.navigate(label, *address.url);
    raise(windows, label);
    return CommandResult::success();
  }
  WindowSpec spec;
  spec.label = label;
  spec.url = *address.url;
  // The title argument is optional here; without it, the tab's own title is used after the product
  // prefix.
  spec.title = optionalString(call.args, "title").value_or("栖文 · " + std::string(known->title));
  spec.size = kModulePopoutSize;
  spec.minSize = kModulePopoutMinimum;
  spec.startScript = modulePopoutStartScript();
  if (auto error = windows.createWindow(spec)) return CommandResult::failure(*error);
  // Seeded with the popout's starting size, so the first user resize is compared against it. The
  // handler below shares the lock and captures windows by reference.
  auto lock = std::make_shared<AspectLock>(kModulePopoutMinimum, kModulePopoutSize.width, kModulePopoutSize.height);
  windows.onResized(label, [&windows, label, lock](double width, double height, bool maximized) {
    // A returned size means this resize broke the ratio. Setting that size causes another resize,
    // which the lock takes as its answer and leaves alone.
    if (const auto size = lock->onResize(width, height, maximized)) windows.setSize(label, *size);
  });
  return CommandResult::success();
}

CommandResult openTool(HostServices& host, const ToolWindowKind& kind, const CommandCall& call) {
  const PageAddress address = resolvePageAddress(host.config, requireString(call.args, "url"));
  if (!address.url) return CommandResult::failure(address.error);
  const std::string label(kind.label);
  WindowSystem& windows = host.windows;
  if (windows.exists(label)) {
    raise(windows, label);
    return CommandResult::success();
  }
  WindowSpec spec;
  spec.label = label;
  spec.url = *address.url;
  spec.title = requireString(call.args, "title");
  // Width and height are optional and are settled by toolWindowSize. The position comes from
  // placeOnMonitors against the current monitors and may be empty.
  spec.size = toolWindowSize(optionalNumber(call.args, "width"), optionalNumber(call.args, "height"));
  spec.minSize = kToolWindowMinimum;
  spec.position =
      placeOnMonitors(optionalNumber(call.args, "x"), optionalNumber(call.args, "y"), spec.size, windows.monitors());
  spec.startScript = toolWindowStartScript(kind);
  if (auto error = windows.createWindow(spec)) return CommandResult::failure(*error);
  // Unlike a new module popout, a new tool window is raised right after it is created.
  raise(windows, label);
  return CommandResult::success();
}

// All four numbers are required and parsed before the existence check, so bad arguments fail even
// when the window is closed. A closed window otherwise makes the call succeed without effect.
CommandResult applyBounds(HostServices& host, const ToolWindowKind& kind, const CommandCall& call) {
  const std::string label(kind.label);
  const double x = requireNumber(call.args, "x");
  const double y = requireNumber(call.args, "y");
  const LogicalSize size = toolWindowSize(requireNumber(call.args, "width"), requireNumber(call.args, "height"));
  if (!host.windows.exists(label)) return CommandResult::success();
  host.windows.setSize(label, size);
  // The size is always applied; the window is moved only when placeOnMonitors finds a position.
  if (const auto at = placeOnMonitors(x, y, size, host.windows.monitors())) host.windows.move(label, *at);
  return CommandResult::success();
}

void registerTool(CommandRegistry& registry, HostServices& host, const ToolWindowKind& kind, const std::string& name) {
  // Builds four commands from name: "correct_tool" gives open_correct_tool, close_correct_tool,
  // correct_tool_is_open and save_correct_tool_window_bounds.
  registry.add("open_" + name, [&host, &kind](const CommandCall& call) { return openTool(host, kind, call); });
  registry.add("close_" + name, [&host, &kind](const CommandCall&) {
    const std::string label(kind.label);
    if (host.windows.exists(label)) {
      // The window is hidden before it is closed. When the window does not exist, close still
      // succeeds.
      host.windows.apply(label, WindowAction::Hide);
      host.windows.apply(label, WindowAction::Close);
    }
    return CommandResult::success();
  });
  registry.add(name + "_is_open", [&host, &kind](const CommandCall&) {
    return CommandResult::success(host.windows.exists(std::string(kind.label)));
  });
  registry.add("save_" + name + "_window_bounds",
               [&host, &kind](const CommandCall& call) { return applyBounds(host, kind, call); });
}

}  // namespace

void registerToolWindowCommands(CommandRegistry& registry, HostServices& host) {
  registry.add("open_module_popout", [&host](const CommandCall& call) { return openModulePopout(host, call); });
  registerTool(registry, host, correctTool(), "correct_tool");
  registerTool(registry, host, charDraftTool(), "char_draft_tool");
}

}  // namespace vellam
