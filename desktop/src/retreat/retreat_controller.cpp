/*
 * Runs a retreat: the calling window goes always-on-top and full screen, and every other monitor
 * is covered by a transparent, unfocusable shield window showing a quote page. begin saves the
 * window's prior maximised, full-screen and on-top state in a snapshot under the mutex. end and
 * end_for_window take the snapshot out, and restore closes the shields and puts the state back. At
 * most one retreat runs at a time.
 */
#include "retreat/retreat_controller.hpp"

#include <cmath>

#include "lib/url.hpp"
#include "lib/utf8_text.hpp"

namespace vellam::retreat {
namespace {

// Physical size divided by scale, rounded. A 3840x2160 monitor at scale 2 gives 1920x1080; a zero
// or negative scale counts as 1.
LogicalSize logical_size(const MonitorGeometry& m) {
  const double scale = m.scale > 0 ? m.scale : 1.0;
  return {static_cast<int>(std::lround(m.physical_width / scale)),
          static_cast<int>(std::lround(m.physical_height / scale))};
}

}  // namespace

std::string shield_quote(const std::optional<std::string>& requested) {
  // A missing or whitespace-only quote falls back to kDefaultQuote.
  std::string quote = requested ? trim_space(*requested) : std::string();
  return quote.empty() ? std::string(kDefaultQuote) : quote;
}

std::string shield_page(std::string_view quote) { return "retreat-shield.html?quote=" + percent_encode(quote); }

bool same_monitor(const MonitorInfo& a, const MonitorInfo& b) {
  // Without two names, monitors match by top-left corner, so two unnamed monitors both at (0, 0)
  // count as the same.
  if (!a.name.empty() && !b.name.empty()) return a.name == b.name;
  return a.geometry.x == b.geometry.x && a.geometry.y == b.geometry.y;
}

RetreatController::RetreatController(WindowSystem& windows, const AppConfig& config, FaultCheck fault,
                                     LaunchRaise* launch_raise)
    : windows_(windows), config_(config), fault_(std::move(fault)), launch_raise_(launch_raise) {}

bool RetreatController::running() {
  std::lock_guard lock(state_.mutex);
  return state_.snapshot.has_value();
}

std::optional<std::string> RetreatController::begin(const std::string& caller,
                                                    const std::optional<std::string>& requested_quote) {
  std::lock_guard lock(state_.mutex);
  // A second begin while one runs reports success and changes nothing.
  if (state_.snapshot) return std::nullopt;
  const auto maximized = windows_.is_maximized(caller);
  if (!maximized) return std::nullopt;  // the calling window is gone

  RetreatSnapshot snapshot;
  snapshot.window_label = caller;
  snapshot.was_maximized = *maximized;
  snapshot.was_fullscreen = windows_.is_fullscreen(caller).value_or(false);
  // The launch raise is not the window's own state: the retreat ends it and records "not above".
  const bool launch_raised = caller == config_.main_label && launch_raise_ && launch_raise_->take();
  snapshot.was_always_on_top = !launch_raised && windows_.is_always_on_top(caller).value_or(false);

  // The window's own monitor stays unshielded; the primary one when the window's is unknown.
  const std::vector<MonitorInfo> monitors = windows_.monitors();
  std::optional<MonitorInfo> home = windows_.window_monitor(caller);
  // The primary monitor is used only when the window's own monitor is unknown.
  for (const MonitorInfo& m : monitors) {
    if (!home && m.primary) home = m;
  }

  if (snapshot.was_maximized) windows_.apply(caller, WindowAction::Unmaximize);
  windows_.set_always_on_top(caller, true);
  // A window already full screen is left as is, and restore sets it back to full screen as well.
  if (!snapshot.was_fullscreen) windows_.set_fullscreen(caller, true);

  const std::string page = app_page_url(config_, shield_page(shield_quote(requested_quote)));
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const MonitorInfo& monitor = monitors[i];
    if (home && same_monitor(monitor, *home)) continue;
    // Labels carry the monitor's index in the list, so monitor 2 gets the prefix followed by "2".
    const std::string label = std::string(kShieldLabelPrefix) + std::to_string(i);
    // An existing label is skipped and not recorded, so restore will not close it.
    if (windows_.exists(label)) continue;

    WindowSpec spec;
    spec.label = label;
    spec.url = page;
    spec.title = std::string(kShieldTitle);
    spec.size = logical_size(monitor.geometry);
    spec.position = LogicalPoint{monitor.geometry.x, monitor.geometry.y};
    spec.resizable = false;
    spec.transparent = true;
    spec.decorated = false;
    spec.visible = true;
    spec.focused = false;
    spec.focusable = false;
    spec.skip_taskbar = true;
    // Captures the window system by reference and the caller label by copy. Focusing a shield
    // pushes top and focus back to the retreating window.
    spec.on_focus = [&windows = windows_, caller] {
      windows.set_always_on_top(caller, true);
      windows.apply(caller, WindowAction::Focus);
    };
    if (auto error = windows_.create_window(spec)) {
      // Restore closes the shields made so far and puts the window back; nothing is stored in
      // state_.
      restore(snapshot);
      return "无法创建闭关遮罩窗口：" + *error;
    }
    snapshot.shield_labels.push_back(label);
    // Position and size are applied again after creation as well as through the spec.
    windows_.move(label, *spec.position);
    windows_.set_size(label, spec.size);
  }
  if (fault_ && fault_(kFaultAfterShields)) {
    // A test fault armed here rolls back the full set of shields and the window's changes.
    restore(snapshot);
    return "闭关启动失败（测试注入的故障）";
  }

  // Reasserting top and focus after the shields exist leaves the caller above them.
  windows_.set_always_on_top(caller, true);
  windows_.apply(caller, WindowAction::Focus);
  state_.snapshot = std::move(snapshot);
  return std::nullopt;
}

void RetreatController::end() {
  std::lock_guard lock(state_.mutex);
  if (!state_.snapshot) return;
  // The snapshot is taken out and cleared before restore, so the retreat counts as ended while
  // restore runs under the lock.
  const RetreatSnapshot snapshot = std::move(*state_.snapshot);
  state_.snapshot.reset();
  restore(snapshot);
}

void RetreatController::end_for_window(const std::string& label) {
  std::lock_guard lock(state_.mutex);
  // Only page loss in the retreating window ends the retreat; other labels are ignored.
  if (!state_.snapshot || state_.snapshot->window_label != label) return;
  const RetreatSnapshot snapshot = std::move(*state_.snapshot);
  state_.snapshot.reset();
  restore(snapshot);
}

void RetreatController::restore(const RetreatSnapshot& snapshot) {
  for (const std::string& label : snapshot.shield_labels) {
    // Shields already gone are skipped.
    if (windows_.exists(label)) windows_.apply(label, WindowAction::Close);
  }
  const std::string& label = snapshot.window_label;
  windows_.set_fullscreen(label, snapshot.was_fullscreen);
  windows_.set_always_on_top(label, snapshot.was_always_on_top);
  // Example: maximised and not full screen means full screen off, then Maximize. If neither was
  // set, Unmaximize runs. A window that was full screen gets neither.
  if (snapshot.was_maximized && !snapshot.was_fullscreen) windows_.apply(label, WindowAction::Maximize);
  if (!snapshot.was_maximized && !snapshot.was_fullscreen) windows_.apply(label, WindowAction::Unmaximize);
}

}  // namespace vellam::retreat
