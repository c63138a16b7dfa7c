/*
 * Keeps the host windows in a map by label, touched only on the GTK main loop. Every public call
 * is carried there through the scheduler's callOnUi and waits for the answer. withWindow runs a
 * step on a live window and turns a missing window or a stopped loop into nullopt, which the
 * action methods turn into false. The constructor fills the window environment with callbacks:
 * destroyed windows are released later, page-gone listeners are told, and external links are
 * opened.
 */
#include "platform/gtk/window_system.hpp"

namespace vellam::gtk {
namespace {

// Position stays in logical pixels while width and height are multiplied by the scale factor. For
// example, a 1280x720 area at scale 2 gives 2560x1440 with x and y unchanged.
MonitorInfo monitorInfo(GdkDisplay* display, GdkMonitor* m) {
  GdkRectangle area{};
  gdk_monitor_get_geometry(m, &area);  // logical pixels
  const int scale = gdk_monitor_get_scale_factor(m);
  const char* model = gdk_monitor_get_model(m);
  MonitorInfo info;
  info.name = model ? model : "";
  info.geometry = {area.x, area.y, area.width * scale, area.height * scale, static_cast<double>(scale)};
  info.primary = m == gdk_display_get_primary_monitor(display);
  return info;
}

}  // namespace

GtkWindowSystem::GtkWindowSystem(GtkScheduler& scheduler, HostWindowEnv env)
    : scheduler_(scheduler), env_(std::move(env)) {
  env_.onDestroyed = [this](const std::string& label) {
    // Destroyed from inside one of the window's own signal handlers: release it afterwards.
    scheduler_.postToUi([this, label] {
      const auto it = windows_.find(label);
      // A window created again under this label in the meantime is alive and stays in the map.
      if (it != windows_.end() && !it->second->alive()) windows_.erase(it);
    });
    // The window-gone handler hears the label at once, before the posted release runs.
    if (onWindowGone_) onWindowGone_(label);
  };
  env_.onPageGone = [this](const std::string& label) {
    for (const auto& listener : pageGoneListeners_) listener(label);
  };
  env_.openExternal = [this](const std::string& url, const std::string& label) {
    // This path has no caller to answer, so a failure is only written to the log, and only when
    // one is set.
    if (auto error = openOnUi(url, label); error && env_.log) env_.log->write("open-external-failed", label, *error);
  };
}

GtkWindowSystem::~GtkWindowSystem() = default;

void GtkWindowSystem::setOnWindowGone(std::function<void(const std::string&)> handler) {
  onWindowGone_ = std::move(handler);
}

HostWindow* GtkWindowSystem::find(const std::string& label) {
  const auto it = windows_.find(label);
  // An entry still in the map after destruction but no longer alive counts as missing.
  return it != windows_.end() && it->second->alive() ? it->second.get() : nullptr;
}

template <typename T>
std::optional<T> GtkWindowSystem::withWindow(const std::string& label, std::function<T(HostWindow&)> fn) {
  auto result = scheduler_.callOnUi<std::optional<T>>([this, &label, &fn]() -> std::optional<T> {
    HostWindow* w = find(label);
    if (!w) return std::nullopt;
    return fn(*w);
  });
  // The outer optional is empty when the loop stopped and the inner one when the window is
  // missing; both collapse to nullopt.
  return result ? *result : std::nullopt;
}

std::optional<std::string> GtkWindowSystem::createWindow(const WindowSpec& spec) {
  // Both checks and the insert run in one main-loop step, so no other create can come between the
  // find and the emplace.
  auto result = scheduler_.callOnUi<std::optional<std::string>>([this, &spec]() -> std::optional<std::string> {
    if (spec.label.empty()) return std::string("窗口标签不能为空");
    if (find(spec.label)) return "窗口「" + spec.label + "」已存在";
    // emplace does not replace an existing key, so the dead entry must go first.
    windows_.erase(spec.label);  // a destroyed window not yet released
    windows_.emplace(spec.label, std::make_unique<HostWindow>(spec, env_));
    return std::nullopt;
  });
  // Only a stopped loop leaves result empty, and that is reported as error text.
  return result ? *result : std::optional<std::string>("窗口系统已关闭");
}

bool GtkWindowSystem::exists(const std::string& label) {
  // False both for a missing window and once the main loop has stopped.
  return withWindow<bool>(label, [](HostWindow&) { return true; }).value_or(false);
}

bool GtkWindowSystem::apply(const std::string& label, WindowAction action) {
  return withWindow<bool>(label, [action](HostWindow& w) {
           w.apply(action);
           return true;
         }).value_or(false);
}

bool GtkWindowSystem::setAlwaysOnTop(const std::string& label, bool value) {
  return withWindow<bool>(label, [value](HostWindow& w) {
           w.setAlwaysOnTop(value);
           return true;
         }).value_or(false);
}

bool GtkWindowSystem::setSize(const std::string& label, LogicalSize size) {
  return withWindow<bool>(label, [size](HostWindow& w) {
           // The size goes to gtk_window_resize as given, without scaling.
           gtk_window_resize(w.window(), size.width, size.height);
           return true;
         }).value_or(false);
}

bool GtkWindowSystem::move(const std::string& label, LogicalPoint position) {
  return withWindow<bool>(label, [position](HostWindow& w) {
           gtk_window_move(w.window(), position.x, position.y);
           return true;
         }).value_or(false);
}

std::optional<bool> GtkWindowSystem::isMaximized(const std::string& label) {
  return withWindow<bool>(label, [](HostWindow& w) { return w.maximized(); });
}

bool GtkWindowSystem::setFullscreen(const std::string& label, bool value) {
  return withWindow<bool>(label, [value](HostWindow& w) {
           w.setFullscreen(value);
           return true;
         }).value_or(false);
}

std::optional<bool> GtkWindowSystem::isFullscreen(const std::string& label) {
  return withWindow<bool>(label, [](HostWindow& w) { return w.fullscreen(); });
}

std::vector<MonitorInfo> GtkWindowSystem::monitors() {
  // Monitors are listed fresh on each call. An empty list means there is no default display or the
  // loop has stopped.
  auto result = scheduler_.callOnUi<std::vector<MonitorInfo>>([] {
    std::vector<MonitorInfo> list;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return list;
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
      if (GdkMonitor* m = gdk_display_get_monitor(display, i)) list.push_back(monitorInfo(display, m));
    }
    return list;
  });
  return result ? *result : std::vector<MonitorInfo>{};
}

std::optional<MonitorInfo> GtkWindowSystem::windowMonitor(const std::string& label) {
  auto result = scheduler_.callOnUi<std::optional<MonitorInfo>>([this, &label]() -> std::optional<MonitorInfo> {
    HostWindow* w = find(label);
    GdkMonitor* m = w ? w->currentMonitor() : nullptr;
    if (!m) return std::nullopt;
    // The default display is used only to tell whether this monitor is the primary one.
    return monitorInfo(gdk_display_get_default(), m);
  });
  return result ? *result : std::nullopt;
}

std::optional<std::string> GtkWindowSystem::currentUrl(const std::string& label) {
  return withWindow<std::string>(label, [](HostWindow& w) { return w.currentUri(); });
}

bool GtkWindowSystem::navigate(const std::string& label, const std::string& url) {
  return withWindow<bool>(label, [&url](HostWindow& w) {
           w.load(url);
           return true;
         }).value_or(false);
}

bool GtkWindowSystem::onResized(const std::string& label, std::function<void(double, double, bool)> listener) {
  return withWindow<bool>(label, [&listener](HostWindow& w) {
           w.setOnResized(std::move(listener));
           return true;
         }).value_or(false);
}

void GtkWindowSystem::addPageGoneListener(std::function<void(const std::string&)> listener) {
  // Appending on the main loop keeps the list unshared with onPageGone, which iterates it there.
  // The bool result only satisfies callOnUi.
  scheduler_.callOnUi<bool>([this, &listener] {
    pageGoneListeners_.push_back(std::move(listener));
    return true;
  });
}

std::optional<bool> GtkWindowSystem::isAlwaysOnTop(const std::string& label) {
  return withWindow<bool>(label, [](HostWindow& w) { return w.alwaysOnTop(); });
}

std::optional<WindowGeometry> GtkWindowSystem::geometry(const std::string& label) {
  return withWindow<WindowGeometry>(label, [](HostWindow& w) { return w.geometry(); });
}

std::optional<MonitorGeometry> GtkWindowSystem::monitorOf(const std::string& label) {
  auto result = scheduler_.callOnUi<std::optional<MonitorGeometry>>([this, &label] {
    HostWindow* w = find(label);
    // A missing window gives nullopt; otherwise HostWindow::monitor decides the answer.
    return w ? w->monitor() : std::nullopt;
  });
  return result ? *result : std::nullopt;
}

std::optional<std::string> GtkWindowSystem::openExternal(const std::string& url, const std::string& label) {
  // Nullopt on success and error text otherwise, the same as openOnUi.
  auto result = scheduler_.callOnUi<std::optional<std::string>>([this, &url, &label] { return openOnUi(url, label); });
  return result ? *result : std::optional<std::string>("窗口系统已关闭");
}

std::optional<std::string> GtkWindowSystem::openOnUi(const std::string& url, const std::string& label) {
  HostWindow* w = find(label);
  GError* error = nullptr;
  // A missing window passes a null parent, so the address still opens without one.
  if (gtk_show_uri_on_window(w ? w->window() : nullptr, url.c_str(), GDK_CURRENT_TIME, &error)) {
    return std::nullopt;
  }
  // The message is copied into the string before the GError is freed.
  std::string text = error ? error->message : "未知错误";
  if (error) g_error_free(error);
  return text;
}

}  // namespace vellam::gtk
