// The host's own commands against a recording window system.
#include "commands/host/host_commands.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "support/command_group_test.hpp"

namespace vellam {
namespace {

using nlohmann::json;
using namespace vellam::testing;

using HostCommandsTest = CommandGroupTest<registerHostCommands>;

// The command checks the address itself; a file address is refused with the address echoed in the
// message, and only the allowed address reaches the window system.
TEST_F(HostCommandsTest, OpenExternalChecksTheAddressAgain) {
  EXPECT_TRUE(call("host_open_external", {{"url", "https://example.com/"}}).ok);
  const CommandResult refused = call("host_open_external", {{"url", "file:///etc/passwd"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "不支持打开此链接：file:///etc/passwd");
  EXPECT_EQ(host_.windows.opened, (std::vector<std::string>{"https://example.com/"}));
}

}  // namespace
}  // namespace vellam
