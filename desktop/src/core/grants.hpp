#pragma once
// Which windows may call host commands: window-label patterns where a trailing '*' matches any
// rest of the label and every other pattern must match exactly.
#include <string>
#include <string_view>
#include <vector>

namespace vellam {

// The patterns granting every command: every window the application creates.
const std::vector<std::string>& defaultGrantPatterns();

bool labelMatches(std::string_view label, std::string_view pattern);
bool labelGranted(std::string_view label, const std::vector<std::string>& patterns);

}  // namespace vellam
