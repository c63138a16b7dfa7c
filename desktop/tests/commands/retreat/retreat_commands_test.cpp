// The retreat commands, and the end of a retreat whose page went away.
#include "commands/retreat/retreat_commands.hpp"

#include <gtest/gtest.h>

#include "core/json_args.hpp"
#include "core/url.hpp"
#include "support/retreat_fixture.hpp"

namespace vellam {
namespace {

using namespace vellam::testing;

TEST_F(RetreatTest, CommandsAndALostPageEndTheRetreat) {
  CommandRegistry registry;
  registerRetreatCommands(registry, host_.services);
  const auto& begin = *registry.find("retreat_begin");
  const auto& end = *registry.find("retreat_end");

  ASSERT_TRUE(begin({"retreat_begin", {{"shieldQuote", nullptr}}, "studio"}).ok);
  EXPECT_EQ(host_.windows.windows.at("retreat-shield-1").spec.url,
            "vellam://app/retreat-shield.html?quote=" + percentEncode("专注当下，一笔一世界。"));
  host_.windows.pageWentAway("retreat-shield-1");  // another window's page: no effect
  EXPECT_EQ(shields().size(), 2u);
  host_.windows.pageWentAway("studio");  // reload or crash of the writing window
  EXPECT_TRUE(shields().empty());
  EXPECT_FALSE(studio().fullscreen);

  ASSERT_TRUE(begin({"retreat_begin", {{"shieldQuote", "  "}}, "studio"}).ok);
  EXPECT_TRUE(end({"retreat_end", {}, "retreat-shield-1"}).ok);  // restores the recorded window
  EXPECT_FALSE(studio().fullscreen);
  EXPECT_TRUE(shields().empty());
  EXPECT_THROW(begin({"retreat_begin", {{"shieldQuote", 5}}, "studio"}), ArgumentError);
}

}  // namespace
}  // namespace vellam
