/*
 * Creates one RetreatController shared by both commands and by the page-gone listener. It is given
 * the window system, the config, the launch raiser and a fault check that asks host.faults whether
 * a named point is armed. retreat_begin passes the calling window's label and the optional shield
 * quote; an error string it returns becomes a failed call.
 */
#include "commands/retreat/retreat_commands.hpp"

#include <memory>

#include "core/json_args.hpp"
#include "core/retreat_controller.hpp"

namespace vellam {

void registerRetreatCommands(CommandRegistry& registry, HostServices& host) {
  const TestFaults& faults = host.faults;
  auto controller = std::make_shared<retreat::RetreatController>(
      host.windows, host.config, [&faults](std::string_view point) { return faults.armed(point); }, host.launchRaise);

  registry.add("retreat_begin", [controller](const CommandCall& call) {
    const auto quote = optionalString(call.args, "shieldQuote");
    if (auto error = controller->begin(call.callerLabel, quote)) return CommandResult::failure(*error);
    return CommandResult::success();
  });
  registry.add("retreat_end", [controller](const CommandCall&) {
    controller->end();
    return CommandResult::success();
  });

  // Heard on the window event loop; the controller may wait there, so it runs on a worker.
  Scheduler& scheduler = host.scheduler;
  host.windows.addPageGoneListener([controller, &scheduler](const std::string& label) {
    // The label is copied into the pool task, because the listener's reference argument need not
    // outlive the hop to the worker.
    scheduler.runInPool([controller, label] { controller->endForWindow(label); });
  });
}

}  // namespace vellam
