/*
 * Holds the rules for detached windows: fixed tables of module tabs and tool kinds, a check that
 * turns a requested address into a URL on the application's origin or a refusal, size and position
 * arithmetic, and the start-script builders. Monitor geometry arrives in physical pixels and is
 * divided by the monitor's scale before any comparison.
 */
#include "core/detached_windows.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/url.hpp"

namespace vellam {
namespace {

const ToolWindowKind kCorrect{"tool-correct", "correct", "correct-popout-active", "vellamCorrectPopout"};
const ToolWindowKind kCharDraft{"tool-char-draft", "char-draft", "char-draft-popout-active", "vellamCharDraftPopout"};

// NaN and infinities count as absent; clamping to ±(INT_MAX/2) keeps the conversion in int range,
// e.g. 1e12 becomes 1073741823.
std::optional<int> wholePixels(std::optional<double> v) {
  if (!v || !std::isfinite(*v)) return std::nullopt;
  const double limit = static_cast<double>(std::numeric_limits<int>::max() / 2);
  return static_cast<int>(std::lround(std::clamp(*v, -limit, limit)));
}

bool unsafePathChar(unsigned char c) { return c < 0x20 || c == 0x7f || c == ' ' || c == '\\'; }

// A zero or negative scale counts as 1; e.g. 3840 physical at scale 2 gives 1920.
int logicalExtent(int physical, double scale) {
  return static_cast<int>(std::lround(physical / (scale > 0 ? scale : 1.0)));
}

}  // namespace

const std::vector<ModulePopoutTab>& modulePopoutTabs() {
  static const std::vector<ModulePopoutTab> tabs{
      {"outline", "大纲与细纲"}, {"setting", "世界观设定"}, {"map", "疆域地图"},
      {"character", "角色卡"},   {"skillTree", "技能树"},
  };
  return tabs;
}

std::optional<ModulePopoutTab> findModulePopoutTab(std::string_view tab) {
  for (const auto& t : modulePopoutTabs()) {
    if (t.tab == tab) return t;
  }
  return std::nullopt;
}

const ToolWindowKind& correctTool() { return kCorrect; }
const ToolWindowKind& charDraftTool() { return kCharDraft; }

PageAddress resolvePageAddress(const AppConfig& config, std::string_view requested) {
  const auto refuse = [&] { return PageAddress{std::nullopt, "窗口地址不在应用内：" + std::string(requested)}; };
  if (requested.empty()) return {std::nullopt, "窗口地址不能为空"};
  // Treated as absolute when it has "://", or a colon before any '/' or '?'; such an address must
  // match the origin and stay under its path.
  if (requested.find("://") != std::string_view::npos || requested.find(':') < requested.find_first_of("/?")) {
    if (originOf(requested) != config.appOrigin) return refuse();
    if (!pathUnderOrigin(requested, config.appOrigin)) return refuse();
    return {std::string(requested), {}};
  }
  if (requested.front() == '/' || std::any_of(requested.begin(), requested.end(), [](char c) {
        return unsafePathChar(static_cast<unsigned char>(c));
      })) {
    return refuse();
  }
  const std::string_view path = requested.substr(0, requested.find_first_of("?#"));
  // Splits the path before '?' or '#' on '/'. The loop runs once past the last '/', so "a//b",
  // "a/" and an empty path each yield an empty segment and are refused, as are "." and "..".
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view segment = path.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return refuse();
    start = end + 1;
  }
  // The joined URL is checked again, so the result lies under the origin's path.
  const std::string url = appPageUrl(config, std::string(requested));
  if (!pathUnderOrigin(url, config.appOrigin)) return refuse();
  return {url, {}};
}

LogicalSize toolWindowSize(std::optional<double> width, std::optional<double> height) {
  const auto w = wholePixels(width);
  const auto h = wholePixels(height);
  return {w ? std::max(*w, kToolWindowMinimum.width) : kToolWindowDefault.width,
          h ? std::max(*h, kToolWindowMinimum.height) : kToolWindowDefault.height};
}

std::optional<LogicalPoint> placeOnMonitors(std::optional<double> x, std::optional<double> y, LogicalSize size,
                                            const std::vector<MonitorInfo>& monitors) {
  const auto px = wholePixels(x);
  const auto py = wholePixels(y);
  if (!px || !py) return std::nullopt;
  if (monitors.empty()) return LogicalPoint{*px, *py};
  // A point is kept when at least 48 pixels of the window's top edge lie within the monitor's
  // width, and the top edge is between 48 above the monitor and 48 above its bottom; e.g. monitor
  // x=0, width 1920, window 320 keeps x from -272 to 1872.
  constexpr int kReach = 48;
  for (const MonitorInfo& m : monitors) {
    const MonitorGeometry& g = m.geometry;
    const int width = logicalExtent(g.physicalWidth, g.scale);
    const int height = logicalExtent(g.physicalHeight, g.scale);
    const bool inside = *px >= g.x + kReach - size.width && *px <= g.x + width - kReach && *py >= g.y - kReach &&
                        *py <= g.y + height - kReach;
    if (inside) return LogicalPoint{*px, *py};
  }
  // Falls back to the primary monitor, or the first listed one; the window's right edge sits 24
  // from the monitor's right, with x at least 16; e.g. width 1920, window 320 gives g.x + 1576,
  // g.y + 48.
  const auto primary = std::find_if(monitors.begin(), monitors.end(), [](const MonitorInfo& m) { return m.primary; });
  const MonitorGeometry& g = (primary != monitors.end() ? *primary : monitors.front()).geometry;
  const int width = logicalExtent(g.physicalWidth, g.scale);
  return LogicalPoint{g.x + std::max(16, width - size.width - 24), g.y + 48};
}

// The tab names are inlined as an array literal, so the script leaves the root alone when there is
// no popout parameter, for 'correct', and for any unlisted tab.
std::string modulePopoutStartScript() {
  std::string tabs;
  for (const auto& t : modulePopoutTabs()) {
    if (!tabs.empty()) tabs += ",";
    tabs += "\"" + std::string(t.tab) + "\"";
  }
  return "(function(){try{var p=new URLSearchParams(location.search).get('popout');"
         "if(!p||p==='correct')return;if([" + tabs + "].indexOf(p)<0)return;"
         "var r=document.documentElement;r.classList.add('module-popout-active');r.dataset.modulePopoutTab=p;"
         "}catch(e){}})();";
}

std::string toolWindowStartScript(const ToolWindowKind& kind) {
  return "(function(){var r=document.documentElement;r.classList.add('" + std::string(kind.rootClass) +
         "');r.dataset." + std::string(kind.rootFlag) + "='1';})();";
}

}  // namespace vellam
