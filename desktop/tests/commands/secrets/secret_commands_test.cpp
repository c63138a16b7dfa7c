// The remembered-password commands over an in-memory store.
#include <gtest/gtest.h>

#include "commands/secrets/secret_commands.hpp"
#include "support/command_group_test.hpp"

namespace vellam {
namespace {

using namespace vellam::testing;
using nlohmann::json;

using SecretCommandsTest = CommandGroupTest<registerSecretCommands>;

// Each step reads back through secret_get, so the test checks what the store returns and not only
// the `ok` flags. A second delete of an already removed key still succeeds.
TEST_F(SecretCommandsTest, RoundTrip) {
  const json key{{"service", "com.vellam.studio"}, {"account", "writer@example.com"}};
  // An absent entry is a successful call with a null value, not an error.
  EXPECT_EQ(call("secret_get", key).value, nullptr);
  json withSecret = key;
  // A non-ASCII secret has to come back byte for byte.
  withSecret["secret"] = "密码 pw";
  ASSERT_TRUE(call("secret_set", withSecret).ok);
  EXPECT_EQ(call("secret_get", key).value, "密码 pw");
  // Setting an existing service and account pair replaces its secret rather than adding a second
  // entry.
  withSecret["secret"] = "new";
  ASSERT_TRUE(call("secret_set", withSecret).ok);
  EXPECT_EQ(call("secret_get", key).value, "new");
  EXPECT_TRUE(call("secret_delete", key).ok);
  EXPECT_EQ(call("secret_get", key).value, nullptr);
  EXPECT_TRUE(call("secret_delete", key).ok);  // deleting nothing is fine
}

// Every case is tried against both secret_get and secret_delete, so the two commands must validate
// in the same way and produce the same error text. Only the application's own service name is
// accepted. The account must be present, a string, and not empty.
TEST_F(SecretCommandsTest, RefusesOtherServicesAndBadArguments) {
  const std::pair<json, std::string> cases[] = {
      {{{"service", "org.other"}, {"account", "a"}}, "不支持的服务名：org.other（只能是 com.vellam.studio）"},
      {{{"account", "a"}}, "缺少参数 service"},
      {{{"service", "com.vellam.studio"}}, "缺少参数 account"},
      {{{"service", "com.vellam.studio"}, {"account", ""}}, "账号不能为空"},
      {{{"service", "com.vellam.studio"}, {"account", 7}}, "参数 account 应为字符串"},
  };
  for (const auto& [args, error] : cases) {
    for (const char* name : {"secret_get", "secret_delete"}) {
      const CommandResult r = call(name, args);
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.error, error) << name << " " << args;
    }
  }
  // secret_set runs the same checks and also needs a `secret` argument.
  EXPECT_EQ(call("secret_set", {{"service", "com.vellam.studio"}, {"account", "a"}}).error, "缺少参数 secret");
  // None of the refused calls may leave anything in the fake store.
  EXPECT_TRUE(host_.secrets.items.empty());
}

TEST_F(SecretCommandsTest, UnavailableServiceIsAnErrorAndResultsAreNeverLogged) {
  // With the fake store marked unavailable, all three commands must fail with the same message.
  // That holds even for delete, which succeeds on a missing key.
  host_.secrets.unavailable = true;
  const json key{{"service", "com.vellam.studio"}, {"account", "a"}, {"secret", "s"}};
  for (const char* name : {"secret_get", "secret_set", "secret_delete"}) {
    EXPECT_EQ(call(name, key).error, "系统密钥服务不可用，无法记住密码") << name;
  }
  // The registry keeps a per-command flag for secret results; secret_get has it and an ordinary
  // getter does not.
  EXPECT_TRUE(registry_.resultIsSecret("secret_get"));
  EXPECT_FALSE(registry_.resultIsSecret("theme_bg_get_active"));
}

}  // namespace
}  // namespace vellam
