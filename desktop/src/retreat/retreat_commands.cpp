/*
 * Registers the two retreat commands over one shared controller and ties that controller to page
 * loss in any window. The fault check captures the host's TestFaults by reference, so host must
 * outlive the controller.
 */
#include "retreat/retreat_commands.hpp"

#include <memory>

#include "lib/json_args.hpp"
#include "retreat/retreat_controller.hpp"

namespace vellam {

void register_retreat_commands(CommandRegistry& registry, HostServices& host) {
  const TestFaults& faults = host.faults;
  auto controller = std::make_shared<retreat::RetreatController>(
      host.windows, host.config, [&faults](std::string_view point) { return faults.armed(point); },
      host.launch_raise);

  registry.add("retreat_begin", [controller](const CommandCall& call) {
    // A missing shieldQuote is passed on as nullopt, and the controller then picks the default
    // text.
    const auto quote = optional_string(call.args, "shieldQuote");
    if (auto error = controller->begin(call.caller_label, quote)) return CommandResult::failure(*error);
    return CommandResult::success();
  });
  registry.add("retreat_end", [controller](const CommandCall&) {
    controller->end();
    return CommandResult::success();
  });

  // Heard on the window event loop; the controller may wait there, so it runs on a worker.
  Scheduler& scheduler = host.scheduler;
  host.windows.add_page_gone_listener([controller, &scheduler](const std::string& label) {
    // The label is copied into the task so it outlives the listener call.
    scheduler.run_in_pool([controller, label] { controller->end_for_window(label); });
  });
}

}  // namespace vellam
