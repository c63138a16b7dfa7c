/*
 * Implements the host's window system, scheduler, file dialogs and secret store in memory, so
 * command groups can be tested without a display. FakeWindows keeps each window's spec and flags
 * in a map keyed by label. It appends a text line to `log` for creations, actions, on-top changes,
 * resizes, moves and navigations, and tests compare that log against expected sequences. Tests
 * steer outcomes through public fields: failure switches, monitor lists, queued picker answers or
 * an unavailable flag. FakeHost builds one of each double and wires them, with a default config
 * and paths, into a HostServices.
 */
#pragma once
// Test doubles for the host's platform interfaces: a recording window system, a scheduler
// that runs everything at once, scripted pickers and an in-memory secret store.
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "commands/host_services.hpp"

namespace vellam::testing {

struct FakeWindow {
  WindowSpec spec;
  bool maximized = false;
  bool onTop = false;
  bool fullscreen = false;
  // Tests read an inner size of 800 by 600 and an outer position of (10, 20) from this default.
  WindowGeometry geometry{{10, 20}, {10, 20}, {800, 600}, {800, 600}};
  std::function<void(double, double, bool)> onResized;
};

class FakeWindows final : public WindowSystem {
 public:
  std::optional<std::string> createWindow(const WindowSpec& spec) override {
    // A failed creation records neither the window nor a log line, so the failed label stays
    // absent from `windows`.
    if (failCreate || failLabels.count(spec.label)) return std::string("no display");
    windows[spec.label].spec = spec;
    log.push_back("create " + spec.label);
    return std::nullopt;
  }
  bool exists(const std::string& label) override { return windows.count(label) > 0; }
  // Unknown labels return false without logging. The action is logged as its enum's integer value.
  // Close removes the window only after logging, so closes still show in the log.
  bool apply(const std::string& label, WindowAction action) override {
    auto* w = find(label);
    if (!w) return false;
    if (action == WindowAction::Maximize) w->maximized = true;
    if (action == WindowAction::Unmaximize) w->maximized = false;
    if (action == WindowAction::ToggleMaximize) w->maximized = !w->maximized;
    log.push_back("action " + std::to_string(static_cast<int>(action)));
    if (action == WindowAction::Close) windows.erase(label);
    return true;
  }
  bool setAlwaysOnTop(const std::string& label, bool value) override {
    auto* w = find(label);
    if (!w) return false;
    w->onTop = value;
    log.push_back(value ? "on-top" : "not-on-top");
    return true;
  }
  // Fullscreen changes are stored but not logged, so log-length checks do not see them.
  bool setFullscreen(const std::string& label, bool value) override {
    auto* w = find(label);
    if (!w) return false;
    w->fullscreen = value;
    return true;
  }
  // Size and move ignore the label and always succeed; only the log records them.
  bool setSize(const std::string&, LogicalSize size) override {
    log.push_back("size " + std::to_string(size.width) + "x" + std::to_string(size.height));
    return true;
  }
  bool move(const std::string&, LogicalPoint p) override {
    log.push_back("move " + std::to_string(p.x) + "," + std::to_string(p.y));
    return true;
  }
  std::optional<bool> isMaximized(const std::string& label) override {
    auto* w = find(label);
    return w ? std::optional(w->maximized) : std::nullopt;
  }
  std::optional<bool> isAlwaysOnTop(const std::string& label) override {
    auto* w = find(label);
    return w ? std::optional(w->onTop) : std::nullopt;
  }
  std::optional<bool> isFullscreen(const std::string& label) override {
    auto* w = find(label);
    return w ? std::optional(w->fullscreen) : std::nullopt;
  }
  std::optional<WindowGeometry> geometry(const std::string& label) override {
    auto* w = find(label);
    return w ? std::optional(w->geometry) : std::nullopt;
  }
  // Every label gets the same `monitor` value, so leaving it unset simulates having no monitor.
  std::optional<MonitorGeometry> monitorOf(const std::string&) override { return monitor; }
  std::vector<MonitorInfo> monitors() override { return monitorList; }
  // Looks the label up in windowMonitors; a label with no entry yields nullopt.
  std::optional<MonitorInfo> windowMonitor(const std::string& label) override {
    const auto it = windowMonitors.find(label);
    return it == windowMonitors.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<std::string> currentUrl(const std::string& label) override {
    auto* w = find(label);
    return w ? std::optional(w->spec.url) : std::nullopt;
  }
  bool navigate(const std::string& label, const std::string& url) override {
    auto* w = find(label);
    if (!w) return false;
    w->spec.url = url;
    log.push_back("navigate " + url);
    return true;
  }
  bool onResized(const std::string& label, std::function<void(double, double, bool)> listener) override {
    auto* w = find(label);
    if (!w) return false;
    w->onResized = std::move(listener);
    return true;
  }
  void addPageGoneListener(std::function<void(const std::string&)> listener) override {
    pageGone.push_back(std::move(listener));
  }
  // Records every address and reports success; the second argument is ignored.
  std::optional<std::string> openExternal(const std::string& url, const std::string&) override {
    opened.push_back(url);
    return std::nullopt;
  }

  FakeWindow* find(const std::string& label) {
    const auto it = windows.find(label);
    return it == windows.end() ? nullptr : &it->second;
  }
  // Calls every registered page-gone listener with the label, in registration order.
  void pageWentAway(const std::string& label) {
    for (const auto& listener : pageGone) listener(label);
  }

  std::map<std::string, FakeWindow> windows;
  std::vector<std::string> log;
  std::vector<std::string> opened;
  std::optional<MonitorGeometry> monitor;
  std::vector<MonitorInfo> monitorList;
  std::map<std::string, MonitorInfo> windowMonitors;
  std::vector<std::function<void(const std::string&)>> pageGone;
  bool failCreate = false;
  std::set<std::string> failLabels;
};

class ManualScheduler final : public Scheduler {
 public:
  // UI and pool tasks run at once on the calling thread. Delayed tasks are only queued in
  // `delayed`, for a test to run by hand.
  void postToUi(std::function<void()> task) override { task(); }
  void postToUiAfter(std::chrono::milliseconds delay, std::function<void()> task) override {
    delayed.emplace_back(delay, std::move(task));
  }
  void runInPool(std::function<void()> task) override { task(); }
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> delayed;
};

// Answers pickers from queues; an empty queue means the writer cancelled.
class ScriptedDialogs final : public Dialogs {
 public:
  std::optional<std::filesystem::path> pickFolder(const std::string& title, const std::string&) override {
    titles.push_back(title);
    return next(folders);
  }
  std::optional<std::filesystem::path> pickFile(const std::string& title, const std::vector<FileFilter>& filters,
                                                const std::string&) override {
    titles.push_back(title);
    lastFilters = filters;
    return next(files);
  }

  std::deque<std::filesystem::path> folders;
  std::deque<std::filesystem::path> files;
  std::vector<std::string> titles;
  std::vector<FileFilter> lastFilters;

 private:
  // Hands out answers first-in, first-out; an empty queue gives nullopt.
  static std::optional<std::filesystem::path> next(std::deque<std::filesystem::path>& queue) {
    if (queue.empty()) return std::nullopt;
    auto p = queue.front();
    queue.pop_front();
    return p;
  }
};

class MemorySecrets final : public SecretStore {
 public:
  // With `unavailable` set, every operation returns the same error and leaves `items` untouched.
  SecretLookup get(const std::string& service, const std::string& account) override {
    if (unavailable) return {std::nullopt, "系统密钥服务不可用，无法记住密码"};
    const auto it = items.find({service, account});
    // A missing entry is a lookup with no value and no error.
    return {it == items.end() ? std::nullopt : std::optional(it->second), {}};
  }
  std::optional<std::string> set(const std::string& service, const std::string& account,
                                 const std::string& secret) override {
    if (unavailable) return "系统密钥服务不可用，无法记住密码";
    items[{service, account}] = secret;
    return std::nullopt;
  }
  std::optional<std::string> remove(const std::string& service, const std::string& account) override {
    if (unavailable) return "系统密钥服务不可用，无法记住密码";
    // Removing an absent entry still reports success.
    items.erase({service, account});
    return std::nullopt;
  }

  std::map<std::pair<std::string, std::string>, std::string> items;
  bool unavailable = false;
};

// Everything a command group needs, wired to the doubles above.
struct FakeHost {
  // The trace's clock always returns 1234, so its reported times are fixed.
  FakeHost() : trace(true, [] { return 1234LL; }) {}

  AppConfig config;
  AppPaths paths;
  FakeWindows windows;
  ManualScheduler scheduler;
  ScriptedDialogs dialogs;
  StartupTrace trace;
  MemorySecrets secrets;
  TestFaults faults;
  // Declared last because it is built from references to the members above; moving it earlier
  // would bind it to members not yet constructed.
  HostServices services{config, paths, windows, scheduler, dialogs, trace, secrets, faults};
};

}  // namespace vellam::testing
