#pragma once
// Command-line options of the host.
#include <optional>
#include <string>
#include <vector>

namespace vellam {

struct CommandLine {
  std::optional<std::string> page_root;       // serve page files from this folder
  std::optional<std::string> automation_log;  // developer log of host activity
  std::vector<std::string> test_faults;        // fault points armed for tests
  bool show_help = false;
};

struct ParsedCommandLine {
  CommandLine options;
  std::string error;  // Chinese text; set when the arguments are invalid
};

ParsedCommandLine parse_command_line(const std::vector<std::string>& args);  // args without argv[0]

std::string usage_text(const std::string& program);

}  // namespace vellam
