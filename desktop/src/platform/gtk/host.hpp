#pragma once
// The GTK/WebKitGTK host: initialises the toolkit on X11, builds the web context and the
// platform services, lets `registerCommands` fill the command table, brings up the main window
// and runs the event loop.
#include "commands/host_services.hpp"
#include "core/cli.hpp"

namespace vellam::gtk {

// Returns the process exit code.
int runHost(const CommandLine& options, const RegisterCommands& registerCommands);

}  // namespace vellam::gtk
