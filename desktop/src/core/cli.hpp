#pragma once
// Command-line options of the host.
#include <optional>
#include <string>
#include <vector>

namespace vellam {

struct CommandLine {
  std::optional<std::string> pageRoot;       // serve page files from this folder
  std::optional<std::string> automationLog;  // developer log of host activity
  std::vector<std::string> testFaults;       // fault points armed for tests
  bool showHelp = false;
};

struct ParsedCommandLine {
  CommandLine options;
  std::string error;  // Chinese text; set when the arguments are invalid
};

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args);  // args without argv[0]

std::string usageText(const std::string& program);

}  // namespace vellam
