/*
 * Parses the host's options in order, taking each value as either "--name=value" or "--name
 * value". The first unknown option or missing value stops parsing with an error, and usageText
 * gives the matching help.
 */
#include "core/cli.hpp"

namespace vellam {
namespace {

// Matches the bare option or its "=value" form; rfind at position 0 is a prefix test, so
// "--page-rootx" does not match.
bool isOption(const std::string& arg, const std::string& name) { return arg == name || arg.rfind(name + "=", 0) == 0; }

}  // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto valueOf = [&](const std::string& name) -> std::optional<std::string> {
      const std::string prefix = name + "=";
      if (arg.rfind(prefix, 0) == 0) return arg.substr(prefix.size());
      // Consumes the next argument by advancing the loop index, so "--page-root --help" takes
      // "--help" as the folder.
      if (arg == name && i + 1 < args.size()) return args[++i];
      if (arg == name) parsed.error = "选项 " + name + " 需要一个值";
      return std::nullopt;
    };
    if (arg == "--help" || arg == "-h") {
      parsed.options.showHelp = true;
    } else if (isOption(arg, "--page-root")) {
      parsed.options.pageRoot = valueOf("--page-root");
    } else if (isOption(arg, "--automation-log")) {
      parsed.options.automationLog = valueOf("--automation-log");
    } else if (isOption(arg, "--test-fault")) {
      // Repeated --test-fault options accumulate in order.
      if (auto name = valueOf("--test-fault")) parsed.options.testFaults.push_back(*name);
    } else {
      parsed.error = "未知选项：" + arg;
    }
    if (!parsed.error.empty()) return parsed;
  }
  return parsed;
}

std::string usageText(const std::string& program) {
  return "用法：" + program + " [选项]\n"
         "\n"
         "  --page-root 目录       从该目录提供页面文件（开发用），代替内置页面\n"
         "  --automation-log 文件  把命令、拒绝和页面标题逐行写入该文件（测试用）\n"
         "  --test-fault 名称      在指定位置注入故障（测试用，可多次给出）：retreat-after-shields\n"
         "  -h, --help             显示本帮助\n";
}

}  // namespace vellam
