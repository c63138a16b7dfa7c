/*
 * Registers the host's own commands: opening an allowed external link through the window system,
 * and reporting boot readiness to the start-up trace.
 */
#include "lib/host_commands.hpp"

#include <cstdio>

#include "lib/json_args.hpp"
#include "lib/url.hpp"

namespace vellam {

void register_host_commands(CommandRegistry& registry, HostServices& host) {
  registry.add("host:open_external", [&host](const CommandCall& call) {
    const std::string url = require_string(call.args, "url");
    // The link is checked before it is handed to the window system; the refusal text includes the
    // URL.
    if (!is_external_url_allowed(url)) return CommandResult::failure("不支持打开此链接：" + url);
    // open_external returns error text on failure and nothing on success.
    if (auto error = host.windows.open_external(url, call.caller_label)) {
      return CommandResult::failure("无法打开链接：" + *error);
    }
    return CommandResult::success();
  });

  registry.add("host:boot_ready", [&host](const CommandCall& call) {
    const std::string line = host.startup_trace.boot_ready(call.caller_label, host.config.main_label);
    // boot_ready gives a line only for the first report from the main window, so later reports and
    // other windows print nothing.
    if (!line.empty()) std::fprintf(stderr, "%s\n", line.c_str());
    return CommandResult::success();
  });
}

}  // namespace vellam
