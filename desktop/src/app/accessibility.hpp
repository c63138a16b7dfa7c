// Whether the host and its web processes look for the accessibility bus, chosen by what is
// running. Assistive technologies listen on the accessibility bus, found through the desktop
// session's message bus or the display's AT_SPI_BUS property. With neither, no assistive
// technology can be listening, and looking would autolaunch a private session bus, then the
// accessibility bus and its registry, on every start (the web process waits for them before the
// first navigation). Then GTK's bridge is left out and the session bus is marked absent for this
// process and its children (an unsupported address fails at once instead of autolaunching).
// A session with a bus, an announced accessibility bus or an explicit NO_AT_BRIDGE is left as is.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace vellam::app {

// The session bus address that says there is none.
inline constexpr const char* kNoSessionBus = "disabled:";

struct AccessibilitySignals {
  bool sessionBusAddress = false;  // DBUS_SESSION_BUS_ADDRESS is set
  bool runtimeBusSocket = false;   // $XDG_RUNTIME_DIR/bus exists (the session bus without the variable)
  bool busAddressGiven = false;    // AT_SPI_BUS_ADDRESS or WEBKIT_A11Y_BUS_ADDRESS is set
  bool displayProperty = false;    // the display's root window carries AT_SPI_BUS
  bool bridgeChosen = false;       // NO_AT_BRIDGE is already set
};

// Whether an accessibility bus can be running for this session.
inline bool accessibilityReachable(const AccessibilitySignals& s) {
  return s.sessionBusAddress || s.runtimeBusSocket || s.busAddressGiven || s.displayProperty;
}

// What the environment says, except the display property (read once the display is open).
inline AccessibilitySignals accessibilitySignalsFromEnvironment() {
  const auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
  };
  AccessibilitySignals s;
  s.sessionBusAddress = set("DBUS_SESSION_BUS_ADDRESS");
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    struct stat st {};
    s.runtimeBusSocket = ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0;
  }
  s.busAddressGiven = set("AT_SPI_BUS_ADDRESS") || std::getenv("WEBKIT_A11Y_BUS_ADDRESS") != nullptr;
  s.bridgeChosen = std::getenv("NO_AT_BRIDGE") != nullptr;
  return s;
}

// Call after the display is open and before GTK initialises its accessibility (gtk_init) and
// before the first web view. Returns whether the bridges were left out.
inline bool chooseAccessibilityPolicy(const AccessibilitySignals& s) {
  if (s.bridgeChosen || accessibilityReachable(s)) return false;
  ::setenv("NO_AT_BRIDGE", "1", 0);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", kNoSessionBus, 1);
  return true;
}

}  // namespace vellam::app
