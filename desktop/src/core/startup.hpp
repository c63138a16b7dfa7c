#pragma once
// Bringing up the main window: create it hidden from the configuration, fit it to its monitor,
// centre it, then unminimise, show and focus it and keep it above other windows for 800 ms so
// it comes to the front at launch without staying there.
#include <optional>
#include <string>

#include "core/app_config.hpp"
#include "core/launch_raise.hpp"
#include "platform/scheduler.hpp"
#include "platform/window_system.hpp"

namespace vellam {

// Error text when the main window cannot be created.
// `raise`, when given, lets a retreat end the launch raise early.
std::optional<std::string> startMainWindow(const AppConfig& config, WindowSystem& windows, Scheduler& scheduler,
                                           LaunchRaise* raise = nullptr);

}  // namespace vellam
