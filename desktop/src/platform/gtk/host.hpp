#pragma once
// The GTK/WebKitGTK host: initialises the toolkit on X11, builds the web context and the
// platform services, lets `registerCommands` fill the command table, brings up the main window
// and runs the event loop.
#include "commands/host_services.hpp"
#include "core/cli.hpp"

namespace vellam::gtk {

// Opens the X11 display ahead of the toolkit, so that settings GTK reads at initialisation can
// depend on the display. False when it cannot be opened (runHost then reports it).
bool openDisplay();

// Whether the display's root window carries the property `name` (after openDisplay).
bool rootWindowHasProperty(const char* name);

// Returns the process exit code.
int runHost(const CommandLine& options, const RegisterCommands& registerCommands);

}  // namespace vellam::gtk
