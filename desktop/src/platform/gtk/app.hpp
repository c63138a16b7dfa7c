#pragma once
// The GTK/WebKitGTK host: initialises the toolkit on X11, builds the web context and the
// command table, brings up the main window and runs the event loop.
#include "lib/cli.hpp"

namespace vellam::gtk {

// Returns the process exit code.
int run_host(const CommandLine& options);

}  // namespace vellam::gtk
