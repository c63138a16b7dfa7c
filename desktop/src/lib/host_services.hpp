#pragma once
// What command groups get to work with. Each group lives in its own folder and adds its
// commands with one function: `void register_<group>_commands(CommandRegistry&, HostServices&)`.
#include "lib/app_config.hpp"
#include "lib/automation_log.hpp"
#include "lib/launch_raise.hpp"
#include "lib/startup_trace.hpp"
#include "lib/test_faults.hpp"
#include "platform/dialogs.hpp"
#include "platform/paths.hpp"
#include "platform/scheduler.hpp"
#include "platform/window_system.hpp"
#include "secrets/secret_store.hpp"

namespace vellam {

struct HostServices {
  const AppConfig& config;
  const AppPaths& paths;
  WindowSystem& windows;
  Scheduler& scheduler;
  Dialogs& dialogs;
  StartupTrace& startup_trace;
  SecretStore& secrets;
  const TestFaults& faults;
  LaunchRaise* launch_raise = nullptr;  // the main window's keep-above at launch, when it runs
};

}  // namespace vellam
