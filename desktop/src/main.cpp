// 栖文 desktop host: parses the command line and runs the GTK/WebKitGTK host.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "lib/cli.hpp"
#include "platform/gtk/app.hpp"

// A bad command line and a missing page folder both exit with 2; help goes to stdout and exits
// with 0.
int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  vellam::ParsedCommandLine parsed = vellam::parse_command_line(args);
  if (!parsed.error.empty()) {
    std::cerr << parsed.error << "\n\n" << vellam::usage_text(argv[0]);
    return 2;
  }
  if (parsed.options.show_help) {
    std::cout << vellam::usage_text(argv[0]);
    return 0;
  }
  // The page folder is made absolute, with symlinks resolved, and must be a directory before the
  // host receives it.
  if (parsed.options.page_root) {
    std::error_code ec;
    const auto root = std::filesystem::canonical(*parsed.options.page_root, ec);
    if (ec || !std::filesystem::is_directory(root)) {
      std::cerr << "页面目录不存在：" << *parsed.options.page_root << "\n";
      return 2;
    }
    parsed.options.page_root = root.string();
  }
  return vellam::gtk::run_host(parsed.options);
}
