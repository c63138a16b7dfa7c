/*
 * Decides whether a window label is granted. A pattern matches when it equals the label or, with a
 * trailing '*', when it is a prefix of the label.
 */
#include "core/grants.hpp"

#include <algorithm>

namespace vellam {

const std::vector<std::string>& defaultGrantPatterns() {
  static const std::vector<std::string> patterns{
      "studio", "tool-correct", "tool-char-draft", "mod-popout-*", "retreat-shield-*"};
  return patterns;
}

bool labelMatches(std::string_view label, std::string_view pattern) {
  if (!pattern.empty() && pattern.back() == '*') {
    // substr clamps to the label's length: "mod-popout-" matches "mod-popout-*", a shorter label
    // compares unequal, and "*" matches any label.
    return label.substr(0, pattern.size() - 1) == pattern.substr(0, pattern.size() - 1);
  }
  return label == pattern;
}

bool labelGranted(std::string_view label, const std::vector<std::string>& patterns) {
  // An empty label is refused before any pattern is tried, even "*".
  if (label.empty()) return false;
  return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) { return labelMatches(label, p); });
}

}  // namespace vellam
