/*
 * Registers the host's own two commands, link opening and the page's boot-ready signal.
 */
#include "commands/host/host_commands.hpp"

#include <cstdio>

#include "core/json_args.hpp"
#include "core/url.hpp"

namespace vellam {

void registerHostCommands(CommandRegistry& registry, HostServices& host) {
  registry.add("host_open_external", [&host](const CommandCall& call) {
    const std::string url = requireString(call.args, "url");
    // The URL is checked before the window system sees it; an open failure comes back as text and
    // becomes a command failure.
    if (!isExternalUrlAllowed(url)) return CommandResult::failure("不支持打开此链接：" + url);
    if (auto error = host.windows.openExternal(url, call.callerLabel)) {
      return CommandResult::failure("无法打开链接：" + *error);
    }
    return CommandResult::success();
  });

  registry.add("host_boot_ready", [&host](const CommandCall& call) {
    const std::string line = host.startupTrace.bootReady(call.callerLabel, host.config.mainLabel);
    // bootReady reports through the returned line, and only a non-empty line is printed to stderr.
    if (!line.empty()) std::fprintf(stderr, "%s\n", line.c_str());
    return CommandResult::success();
  });
}

}  // namespace vellam
