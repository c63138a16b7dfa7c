#pragma once
// Retreat mode on the host: the calling window goes full screen and always on top, every other
// monitor gets a shield window showing the shield page with the quote, and the end puts the
// window back as it was.
//
// `begin` holds the state's lock from reading the window to storing the snapshot, so
// concurrent begins make one set of shields; a begin while a retreat runs does nothing. A begin
// that fails part-way closes the shields it opened and restores the window before returning
// its error. `end` without a retreat does nothing; `endForWindow` ends a retreat only when it
// belongs to that window (its page went away).
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_config.hpp"
#include "core/launch_raise.hpp"
#include "core/retreat_state.hpp"
#include "platform/window_system.hpp"

namespace vellam::retreat {

inline constexpr std::string_view kDefaultQuote = "专注当下，一笔一世界。";
inline constexpr std::string_view kShieldTitle = "栖文 · 闭关遮罩";
inline constexpr std::string_view kShieldLabelPrefix = "retreat-shield-";
// Test-only fault point: fail after the shields exist, before the retreat is recorded.
inline constexpr std::string_view kFaultAfterShields = "retreat-after-shields";

// The trimmed quote, or the default quote when none or a blank one is given.
std::string shieldQuote(const std::optional<std::string>& requested);

// The shield page's address relative to the page files: "retreat-shield.html?quote=<encoded>".
std::string shieldPage(std::string_view quote);

// Same monitor: the same name when both have one, otherwise the same position.
bool sameMonitor(const MonitorInfo& a, const MonitorInfo& b);

class RetreatController {
 public:
  using FaultCheck = std::function<bool(std::string_view point)>;

  RetreatController(WindowSystem& windows, const AppConfig& config, FaultCheck fault = {},
                    LaunchRaise* launchRaise = nullptr);

  // Error text on failure (then nothing of the retreat is left).
  std::optional<std::string> begin(const std::string& caller, const std::optional<std::string>& quote);
  void end();
  void endForWindow(const std::string& label);

  bool running();

 private:
  void restore(const RetreatSnapshot& snapshot);  // closes the shields, puts the window back

  WindowSystem& windows_;
  const AppConfig& config_;
  FaultCheck fault_;
  LaunchRaise* launchRaise_;
  RetreatState state_;
};

}  // namespace vellam::retreat
