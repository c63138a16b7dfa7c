// 栖文 desktop host: parses the command line and runs the GTK/WebKitGTK host with every
// command group.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/acceleration.hpp"
#include "app/accessibility.hpp"
#include "app/command_groups.hpp"
#include "core/cli.hpp"
#include "platform/gtk/host.hpp"

int main(int argc, char** argv) {
  // Drops argv[0], so the parser sees only the user's arguments; argv[0] is still used as the
  // program name in the usage text.
  const std::vector<std::string> args(argv + 1, argv + argc);
  vellam::ParsedCommandLine parsed = vellam::parseCommandLine(args);
  if (!parsed.error.empty()) {
    std::cerr << parsed.error << "\n\n" << vellam::usageText(argv[0]);
    return 2;
  }
  if (parsed.options.showHelp) {
    std::cout << vellam::usageText(argv[0]);
    return 0;
  }
  if (parsed.options.pageRoot) {
    std::error_code ec;
    // The page folder is made absolute with symlinks resolved; a folder that cannot be resolved or
    // is not a directory exits with status 2, like a parse error.
    const auto root = std::filesystem::canonical(*parsed.options.pageRoot, ec);
    if (ec || !std::filesystem::is_directory(root)) {
      std::cerr << "页面目录不存在：" << *parsed.options.pageRoot << "\n";
      return 2;
    }
    parsed.options.pageRoot = root.string();
  }
  // Both policies work through environment variables, so they run before runHost starts GTK and
  // WebKit; the accessibility one also needs the open display.
  vellam::app::chooseAccelerationPolicy();
  if (vellam::gtk::openDisplay()) {
    vellam::app::AccessibilitySignals signals = vellam::app::accessibilitySignalsFromEnvironment();
    signals.displayProperty = vellam::gtk::rootWindowHasProperty("AT_SPI_BUS");
    vellam::app::chooseAccessibilityPolicy(signals);
  }
  return vellam::gtk::runHost(parsed.options, vellam::app::registerCommandGroups);
}
