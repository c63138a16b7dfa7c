#pragma once
// What command groups get to work with. Each group lives in its own folder under commands/ and
// adds its commands with one function of the shape `RegisterCommands`, which the composition
// root (app/command_groups.cpp) calls.
#include <functional>

#include "core/app_config.hpp"
#include "core/command_router.hpp"
#include "core/launch_raise.hpp"
#include "core/startup_trace.hpp"
#include "core/test_faults.hpp"
#include "platform/dialogs.hpp"
#include "platform/paths.hpp"
#include "platform/scheduler.hpp"
#include "platform/secret_store.hpp"
#include "platform/window_system.hpp"

namespace vellam {

struct HostServices {
  const AppConfig& config;
  const AppPaths& paths;
  WindowSystem& windows;
  Scheduler& scheduler;
  Dialogs& dialogs;
  StartupTrace& startupTrace;
  SecretStore& secrets;
  const TestFaults& faults;
  LaunchRaise* launchRaise = nullptr;  // the main window's keep-above at launch, when it runs
};

using RegisterCommands = std::function<void(CommandRegistry&, HostServices&)>;

}  // namespace vellam
