/*
 * Covers how host commands are admitted, run and answered. labelGranted matches window labels
 * against the default grant patterns. CommandRouter::refusal decides from a caller's label, page
 * URL and token whether a named command may be called at all. CommandRouter::run executes a
 * registered handler and turns every failure, including exceptions, into error text.
 * parseCommandMessage and replyJson convert between the channel's JSON messages and CommandResult.
 */
#include "core/command_router.hpp"

#include <gtest/gtest.h>

#include "core/grants.hpp"
#include "core/json_args.hpp"

namespace vellam {
namespace {

using nlohmann::json;

// Patterns are case-sensitive and anchored. "mod-popout-" with an empty suffix matches,
// "retreat-shield-0" matches but bare "retreat-shield" does not, and an extra suffix on an exact
// name fails.
TEST(Grants, LabelPatterns) {
  const std::pair<const char*, bool> cases[] = {
      {"studio", true},          {"tool-correct", true},      {"tool-char-draft", true},
      {"mod-popout-map", true},  {"mod-popout-", true},       {"retreat-shield-0", true},
      {"studio2", false},        {"tool-correct-x", false},   {"mod-popup-map", false},
      {"", false},               {"retreat-shield", false},   {"Studio", false},
  };
  for (const auto& [label, granted] : cases) {
    EXPECT_EQ(labelGranted(label, defaultGrantPatterns()), granted) << label;
  }
}

// Each handler registered here exercises one way a command can end: success, an argument error, a
// returned failure, a thrown exception, or a JSON access error.
class RouterTest : public ::testing::Test {
 protected:
  // The router is given the registry, the default grants and the application origin that page URLs
  // are checked against.
  RouterTest() : router_(registry_, defaultGrantPatterns(), "vellam://app") {
    registry_.add("echo", [](const CommandCall& call) {
      return CommandResult::success({{"caller", call.callerLabel}, {"args", call.args}});
    });
    registry_.add("needs_name",
                  [](const CommandCall& call) { return CommandResult::success(requireString(call.args, "name")); });
    registry_.add("fails", [](const CommandCall&) { return CommandResult::failure("写入失败：磁盘已满"); });
    // A thrown standard exception must reach the caller as its message text.
    registry_.add("throws", [](const CommandCall&) -> CommandResult { throw std::runtime_error("boom"); });
    registry_.add("bad_json", [](const CommandCall& call) {
      // at() on a missing key throws a JSON exception, which the router reports under a fixed
      // prefix.
      return CommandResult::success(call.args.at("missing").get<int>());
    });
  }

  // A caller with a valid token, an allowed label and a page on the application's origin. Each
  // test spoils one of these.
  static CallerIdentity trusted(std::string label = "studio") {
    return {std::move(label), "vellam://app/index.html?popout=map", true};
  }

  CommandRegistry registry_;
  CommandRouter router_;
};

TEST_F(RouterTest, AdmitsTrustedCallersOnly) {
  EXPECT_EQ(router_.refusal(trusted(), "echo"), std::nullopt);
  EXPECT_EQ(router_.refusal(trusted("mod-popout-outline"), "echo"), std::nullopt);

  CallerIdentity wrongToken = trusted();
  wrongToken.tokenValid = false;
  CallerIdentity foreignPage = trusted();
  foreignPage.pageUrl = "http://127.0.0.1:9000/evil.html";
  CallerIdentity lookAlike = trusted();
  lookAlike.pageUrl = "vellam://app.evil/index.html";
  // A bad token, a page on another origin, and a look-alike host all get the same generic refusal,
  // without saying which check failed.
  for (const CallerIdentity& c : {wrongToken, foreignPage, lookAlike}) {
    EXPECT_EQ(router_.refusal(c, "echo"), "拒绝调用：请求不是来自本应用的页面") << c.pageUrl;
  }
  // A page that passes these checks but sits in a window without a grant is refused by label.
  EXPECT_EQ(router_.refusal(trusted("browser"), "echo"), "拒绝调用：窗口「browser」无权调用宿主命令");
  EXPECT_EQ(router_.refusal(trusted(), "nope"), "未知命令：nope");
  // Refusal comes before naming unknown commands: strangers learn nothing about the table.
  EXPECT_EQ(router_.refusal(wrongToken, "nope"), "拒绝调用：请求不是来自本应用的页面");
}

TEST_F(RouterTest, RunsHandlersAndTurnsFailuresIntoText) {
  // run takes a CommandCall, which holds no page or token, so it only dispatches by name and
  // passes the caller label through to the handler.
  const CommandResult echo = router_.run({"echo", {{"n", 1}}, "tool-correct"});
  ASSERT_TRUE(echo.ok);
  EXPECT_EQ(echo.value, (json{{"caller", "tool-correct"}, {"args", {{"n", 1}}}}));

  // requireString's missing and wrong-type errors, a handler's own failure, an exception's
  // message, and an unknown name all come back as plain error text.
  const std::pair<CommandCall, std::string> failures[] = {
      {{"needs_name", json::object(), "studio"}, "缺少参数 name"},
      {{"needs_name", {{"name", 3}}, "studio"}, "参数 name 应为字符串"},
      {{"fails", json::object(), "studio"}, "写入失败：磁盘已满"},
      {{"throws", json::object(), "studio"}, "boom"},
      {{"nope", json::object(), "studio"}, "未知命令：nope"},
  };
  for (const auto& [call, text] : failures) {
    const CommandResult r = router_.run(call);
    EXPECT_FALSE(r.ok) << call.name;
    EXPECT_EQ(r.error, text);
  }
  const CommandResult bad = router_.run({"bad_json", json::object(), "studio"});
  EXPECT_FALSE(bad.ok);
  // Only the prefix is checked, because the rest comes from the JSON library's exception message.
  // rfind(…, 0) == 0 is a starts-with test.
  EXPECT_EQ(bad.error.rfind("命令参数无效：", 0), 0u) << bad.error;
}

TEST_F(RouterTest, RegisteringANameTwiceIsAnError) {
  // Registration refuses a duplicate name instead of replacing the earlier handler.
  EXPECT_THROW(registry_.add("echo", [](const CommandCall&) { return CommandResult::success(); }),
               std::logic_error);
}

TEST(CommandMessage, ParsesTheChannelShape) {
  const ParsedMessage ok = parseCommandMessage(R"({"cmd":"window_minimize","args":{"label":"studio"},"token":"t"})");
  ASSERT_TRUE(ok.message);
  EXPECT_EQ(ok.message->cmd, "window_minimize");
  EXPECT_EQ(ok.message->args, (json{{"label", "studio"}}));
  EXPECT_EQ(ok.message->token, "t");

  // A null args value becomes an empty object, and a missing token becomes an empty string.
  const ParsedMessage noArgs = parseCommandMessage(R"({"cmd":"x","args":null})");
  ASSERT_TRUE(noArgs.message);
  EXPECT_EQ(noArgs.message->args, json::object());
  EXPECT_EQ(noArgs.message->token, "");

  // Refused inputs: empty text, a non-object, truncated JSON, a missing, empty or non-string cmd,
  // and args that are not an object. Each one must also carry an error message.
  for (const char* bad : {"", "[]", "{", R"({"args":{}})", R"({"cmd":""})", R"({"cmd":5})", R"({"cmd":"x","args":[1]})"}) {
    const ParsedMessage parsed = parseCommandMessage(bad);
    EXPECT_FALSE(parsed.message) << bad;
    EXPECT_FALSE(parsed.error.empty()) << bad;
  }
}

TEST(CommandMessage, ReplyCarriesValueOrError) {
  // A success always carries a value, which is null when none was given. A failure carries only
  // the error.
  EXPECT_EQ(json::parse(replyJson(CommandResult::success({{"width", 10}}))),
            (json{{"ok", true}, {"value", {{"width", 10}}}}));
  EXPECT_EQ(json::parse(replyJson(CommandResult::success())), (json{{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(json::parse(replyJson(CommandResult::failure("未知命令：x"))),
            (json{{"ok", false}, {"error", "未知命令：x"}}));
  // Invalid UTF-8 in an error text (a file name, say) must not break the reply.
  EXPECT_NE(replyJson(CommandResult::failure("bad \xff name")).find("\"ok\":false"), std::string::npos);
}

}  // namespace
}  // namespace vellam
