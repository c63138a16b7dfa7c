#pragma once
// Detached windows opened at the page's request: the module windows (`mod-popout-<tab>`) and
// the two tool windows (`tool-correct`, `tool-char-draft`). What they are called, which address
// they may load, their size limits, where a remembered position may put them, and the script
// that marks the page's role before its own scripts run. Every size and position here is in
// logical pixels.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_config.hpp"
#include "core/window_fit.hpp"
#include "platform/window_system.hpp"

namespace vellam {

inline constexpr std::string_view kModulePopoutPrefix = "mod-popout-";
inline constexpr LogicalSize kModulePopoutSize{1280, 720};
inline constexpr LogicalSize kModulePopoutMinimum{960, 540};
inline constexpr LogicalSize kToolWindowMinimum{260, 360};
inline constexpr LogicalSize kToolWindowDefault{320, 720};

// The module tabs that may be detached; nullopt for any other tab.
struct ModulePopoutTab {
  std::string_view tab;
  std::string_view title;  // the module's title
};
std::optional<ModulePopoutTab> findModulePopoutTab(std::string_view tab);
const std::vector<ModulePopoutTab>& modulePopoutTabs();

struct ToolWindowKind {
  std::string_view label;
  std::string_view popout;    // the page's `popout` address parameter
  std::string_view rootClass;
  std::string_view rootFlag;  // the root's data attribute, set to "1"
};
const ToolWindowKind& correctTool();
const ToolWindowKind& charDraftTool();

// The address a detached window loads: an absolute address is accepted only on the
// application's origin; anything else must be a path with query of the built-in page files
// (no scheme, no leading '/', no '..', no '\\', no spaces or control characters).
struct PageAddress {
  std::optional<std::string> url;
  std::string error;  // set when url is empty
};
PageAddress resolvePageAddress(const AppConfig& config, std::string_view requested);

// Inner size of a tool window from the page's numbers: at least 260 x 360; 320 x 720 for
// numbers not given (or not finite).
LogicalSize toolWindowSize(std::optional<double> width, std::optional<double> height);

// Where a window of `size` goes when the page asks for (x, y): kept when its top edge stays
// reachable on some monitor of the list (a tool left on a second monitor stays there), else
// beside the right edge of the primary monitor, 48 from its top. nullopt: centre it.
std::optional<LogicalPoint> placeOnMonitors(std::optional<double> x, std::optional<double> y, LogicalSize size,
                                            const std::vector<MonitorInfo>& monitors);

// The start scripts that mark the page's role before its own scripts run.
std::string modulePopoutStartScript();
std::string toolWindowStartScript(const ToolWindowKind& kind);

}  // namespace vellam
