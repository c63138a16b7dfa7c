/*
 * Starts and ends retreat mode. begin records the calling window's state in a snapshot, makes the
 * window full screen and topmost, and opens one shield window per other monitor; restore undoes
 * this from the snapshot. The snapshot sits in state_ under its mutex, and it is stored only once
 * begin has fully succeeded, so running() reports true only for a complete retreat. end and
 * endForWindow take the snapshot out of state_ before restoring.
 */
#include "core/retreat_controller.hpp"

#include <cmath>

#include "core/url.hpp"
#include "core/utf8_text.hpp"

namespace vellam::retreat {
namespace {

LogicalSize logicalSize(const MonitorGeometry& m) {
  // A scale of zero or below counts as 1. For example, 2880x1800 physical pixels at scale 2 give
  // 1440x900, and 1920 at scale 1.5 gives 1280.
  const double scale = m.scale > 0 ? m.scale : 1.0;
  return {static_cast<int>(std::lround(m.physicalWidth / scale)),
          static_cast<int>(std::lround(m.physicalHeight / scale))};
}

}  // namespace

std::string shieldQuote(const std::optional<std::string>& requested) {
  std::string quote = requested ? trimSpace(*requested) : std::string();
  return quote.empty() ? std::string(kDefaultQuote) : quote;
}

std::string shieldPage(std::string_view quote) { return "retreat-shield.html?quote=" + percentEncode(quote); }

bool sameMonitor(const MonitorInfo& a, const MonitorInfo& b) {
  // Names are compared only when both monitors have one; otherwise monitors at the same x and y
  // count as the same.
  if (!a.name.empty() && !b.name.empty()) return a.name == b.name;
  return a.geometry.x == b.geometry.x && a.geometry.y == b.geometry.y;
}

RetreatController::RetreatController(WindowSystem& windows, const AppConfig& config, FaultCheck fault,
                                     LaunchRaise* launchRaise)
    : windows_(windows), config_(config), fault_(std::move(fault)), launchRaise_(launchRaise) {}

bool RetreatController::running() {
  std::lock_guard lock(state_.mutex);
  return state_.snapshot.has_value();
}

std::optional<std::string> RetreatController::begin(const std::string& caller,
                                                    const std::optional<std::string>& requestedQuote) {
  std::lock_guard lock(state_.mutex);
  // The lock is held to the end of begin, so a second begin sees the stored snapshot and returns
  // no error without doing anything.
  if (state_.snapshot) return std::nullopt;
  const auto maximized = windows_.isMaximized(caller);
  if (!maximized) return std::nullopt;  // the calling window is gone

  RetreatSnapshot snapshot;
  snapshot.windowLabel = caller;
  snapshot.wasMaximized = *maximized;
  snapshot.wasFullscreen = windows_.isFullscreen(caller).value_or(false);
  // The launch raise is not the window's own state: the retreat ends it and records "not above".
  const bool launchRaised = caller == config_.mainLabel && launchRaise_ && launchRaise_->take();
  // take() is asked only for the main window and only when a LaunchRaise was given. When it
  // reports the raise, the window counts as not topmost, so restore later drops the temporary
  // raise.
  snapshot.wasAlwaysOnTop = !launchRaised && windows_.isAlwaysOnTop(caller).value_or(false);

  // The window's own monitor stays unshielded; the primary one when the window's is unknown.
  const std::vector<MonitorInfo> monitors = windows_.monitors();
  std::optional<MonitorInfo> home = windows_.windowMonitor(caller);
  for (const MonitorInfo& m : monitors) {
    // The first primary monitor is used only when windowMonitor gave nothing; if there is no
    // primary either, home stays empty and every monitor gets a shield.
    if (!home && m.primary) home = m;
  }

  // The window is unmaximized first, then made topmost, and made full screen only when it was not
  // already.
  if (snapshot.wasMaximized) windows_.apply(caller, WindowAction::Unmaximize);
  windows_.setAlwaysOnTop(caller, true);
  if (!snapshot.wasFullscreen) windows_.setFullscreen(caller, true);

  const std::string page = appPageUrl(config_, shieldPage(shieldQuote(requestedQuote)));
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const MonitorInfo& monitor = monitors[i];
    if (home && sameMonitor(monitor, *home)) continue;
    // Labels follow the monitor's index in the list, so the skipped home monitor leaves a gap:
    // with monitors [home, B], only "retreat-shield-1" is made.
    const std::string label = std::string(kShieldLabelPrefix) + std::to_string(i);
    // A window that already has this label is left alone and not recorded, so restore will not
    // close it.
    if (windows_.exists(label)) continue;

    WindowSpec spec;
    spec.label = label;
    spec.url = page;
    spec.title = std::string(kShieldTitle);
    spec.size = logicalSize(monitor.geometry);
    spec.position = LogicalPoint{monitor.geometry.x, monitor.geometry.y};
    spec.resizable = false;
    spec.transparent = true;
    spec.decorated = false;
    spec.visible = true;
    spec.focused = false;
    spec.focusable = false;
    spec.skipTaskbar = true;
    // windows_ is captured by reference and caller by value. If a shield window gains focus, the
    // calling window is raised and focused again.
    spec.onFocus = [&windows = windows_, caller] {
      windows.setAlwaysOnTop(caller, true);
      windows.apply(caller, WindowAction::Focus);
    };
    if (auto error = windows_.createWindow(spec)) {
      // restore gets the partial snapshot, so it closes only the shields created so far and puts
      // the calling window back.
      restore(snapshot);
      return "无法创建闭关遮罩窗口：" + *error;
    }
    snapshot.shieldLabels.push_back(label);
    // The window is moved and resized again after creation, to the same position and size as in
    // the spec.
    windows_.move(label, *spec.position);
    windows_.setSize(label, spec.size);
  }
  if (fault_ && fault_(kFaultAfterShields)) {
    restore(snapshot);
    return "闭关启动失败（测试注入的故障）";
  }

  windows_.setAlwaysOnTop(caller, true);
  windows_.apply(caller, WindowAction::Focus);
  // The snapshot is stored only here, after the final raise and focus, so every error path returns
  // before the retreat is recorded.
  state_.snapshot = std::move(snapshot);
  return std::nullopt;
}

void RetreatController::end() {
  std::lock_guard lock(state_.mutex);
  if (!state_.snapshot) return;
  // The snapshot is moved out and cleared before restore runs, so running() is already false while
  // the windows are put back.
  const RetreatSnapshot snapshot = std::move(*state_.snapshot);
  state_.snapshot.reset();
  restore(snapshot);
}

void RetreatController::endForWindow(const std::string& label) {
  std::lock_guard lock(state_.mutex);
  // A retreat started from another window is left running.
  if (!state_.snapshot || state_.snapshot->windowLabel != label) return;
  const RetreatSnapshot snapshot = std::move(*state_.snapshot);
  state_.snapshot.reset();
  restore(snapshot);
}

void RetreatController::restore(const RetreatSnapshot& snapshot) {
  for (const std::string& label : snapshot.shieldLabels) {
    if (windows_.exists(label)) windows_.apply(label, WindowAction::Close);
  }
  const std::string& label = snapshot.windowLabel;
  windows_.setFullscreen(label, snapshot.wasFullscreen);
  windows_.setAlwaysOnTop(label, snapshot.wasAlwaysOnTop);
  // A window that was full screen leaves its maximize state alone. Otherwise it is maximized or
  // unmaximized to match what was recorded.
  if (snapshot.wasMaximized && !snapshot.wasFullscreen) windows_.apply(label, WindowAction::Maximize);
  if (!snapshot.wasMaximized && !snapshot.wasFullscreen) windows_.apply(label, WindowAction::Unmaximize);
}

}  // namespace vellam::retreat
