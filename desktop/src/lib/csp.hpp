#pragma once
// The content security policy sent with every built-in page file. One description of the
// policy; each webview backend supplies the source forms that exist only on it (how commands
// travel, how the asset scheme is spelled).
#include <string>
#include <vector>

#include "lib/app_config.hpp"

namespace vellam {

struct BackendSources {
  std::vector<std::string> command_channel;  // connect-src entries for the command endpoints
  std::vector<std::string> asset_scheme;     // every form under which asset URLs are loaded
};

// WebKitGTK: commands travel through script message handlers (no connect-src entry) and the
// asset scheme has the one form "<scheme>:".
BackendSources webkitgtk_sources(const AppConfig& config);

// connect-src entries for the service host: http and https, Unicode and punycode forms.
// Empty for no host; an invalid host name yields no entries.
std::vector<std::string> service_host_sources(const std::string& host);

// The policy header value, directives separated by "; ".
std::string build_csp(const AppConfig& config, const BackendSources& backend);

}  // namespace vellam
