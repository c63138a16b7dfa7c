#pragma once
// The content security policy sent with every built-in page file. One description of the
// policy; each webview backend supplies the source forms that exist only on it (how commands
// travel, how the asset scheme is spelled).
#include <string>
#include <vector>

#include "core/app_config.hpp"

namespace vellam {

struct BackendSources {
  std::vector<std::string> commandChannel;  // connect-src entries for the command endpoints
  std::vector<std::string> assetScheme;     // every form under which asset URLs are loaded
};

// WebKitGTK: commands travel through script message handlers (no connect-src entry) and the
// asset scheme has the one form "<scheme>:".
BackendSources webKitGtkSources(const AppConfig& config);

// connect-src entries for the service host: http and https, Unicode and punycode forms.
// Empty for no host; an invalid host name yields no entries.
std::vector<std::string> serviceHostSources(const std::string& host);

// The policy header value, directives separated by "; ".
std::string buildCsp(const AppConfig& config, const BackendSources& backend);

}  // namespace vellam
