// The relay's request check: roles, count, size, types, and the clamps.
#include <gtest/gtest.h>

#include "ai/chat_request.hpp"

using namespace vellam;
using nlohmann::json;

namespace {

// Body with a valid feature, so each case's failure comes from its messages alone.
json withMessages(json messages) { return {{"feature", "ai.assistant"}, {"messages", std::move(messages)}}; }

TEST(ChatRequest, RefusesBadMessagesWithAChineseReason) {
  const json user = {{"role", "user"}, {"content", "你好"}};
  // Each case breaks one rule; "too long" uses two contents whose lengths sum to kMaxChatChars +
  // 1, so the limit is on the total across messages, not per message.
  const struct {
    const char* name;
    json body;
    const char* error;
  } cases[] = {
      {"no messages", json::object(), "消息列表不能为空"},
      {"empty list", withMessages(json::array()), "消息列表不能为空"},
      {"unknown role", withMessages({{{"role", "tool"}, {"content", "x"}}}), "消息角色只能是 system、user 或 assistant"},
      {"content not text", withMessages({{{"role", "user"}, {"content", 5}}}), "消息内容须为文字"},
      {"message not object", withMessages({"hi"}), "每条消息须为对象"},
      {"too many", withMessages(json(std::vector<json>(kMaxChatMessages + 1, user))), "消息条数不能超过 200 条"},
      {"too long", withMessages({{{"role", "user"}, {"content", std::string(kMaxChatChars / 2 + 1, 'x')}},
                                 {{"role", "user"}, {"content", std::string(kMaxChatChars / 2, 'y')}}}),
       "消息总长度不能超过 240000 字"},
      {"temperature text", {{"messages", {user}}, {"temperature", "hot"}}, "temperature 须为数字"},
      {"maxTokens text", {{"messages", {user}}, {"maxTokens", "many"}}, "maxTokens 须为数字"},
      {"feature number", {{"messages", {user}}, {"feature", 3}}, "feature 须为文字"},
  };
  for (const auto& c : cases) {
    // The ceiling only clamps maxTokens, so any value serves for these refusals.
    const auto r = parseChatRequest(c.body, 8192);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error().status, 400) << c.name;
    EXPECT_EQ(r.error().error, c.error) << c.name;
  }
}

TEST(ChatRequest, SizeCountsUtf16CodeUnitsAsThePageDoes) {
  EXPECT_EQ(utf16Length("abc"), 3u);
  // Each of these CJK characters is three UTF-8 bytes but one UTF-16 unit.
  EXPECT_EQ(utf16Length("小栖"), 2u);
  EXPECT_EQ(utf16Length("😀"), 2u);  // outside the basic plane: a surrogate pair
  // Exactly at the limit in CJK characters (three bytes each) passes.
  std::string full;
  // kMaxChatChars three-byte characters: three times the limit in bytes but exactly the limit in
  // UTF-16 units, so a byte count would refuse this body.
  for (size_t i = 0; i < kMaxChatChars; ++i) full += "字";
  EXPECT_TRUE(parseChatRequest(withMessages({{{"role", "user"}, {"content", full}}}), 8192).ok());
}

TEST(ChatRequest, DefaultsAndClamps) {
  const json msgs = {{{"role", "system"}, {"content", "s"}}, {{"role", "user"}, {"content", "u"}}};
  // Nulls mean the field is left out. Rows: defaults 0.7 and 3000; a ceiling of 1000 pulls the
  // default maxTokens down to 1000; 5.0 clamps to 2.0 and 100000 to the ceiling; negatives clamp
  // to 0.0 and 1; 1e300 clamps to 4096; 2048.9 truncates to 2048 rather than rounding.
  const struct {
    json temperature, maxTokens;
    int64_t ceiling;
    double wantTemperature;
    int64_t wantMaxTokens;
  } cases[] = {
      {nullptr, nullptr, 8192, 0.7, 3000},
      {nullptr, nullptr, 1000, 0.7, 1000},  // the default never passes the upstream's ceiling
      {5.0, 100000, 8192, 2.0, 8192},
      {-1, -5, 8192, 0.0, 1},
      {0.3, 1e300, 4096, 0.3, 4096},
      {1, 2048.9, 8192, 1.0, 2048},
  };
  for (const auto& c : cases) {
    json body = {{"messages", msgs}};
    if (!c.temperature.is_null()) body["temperature"] = c.temperature;
    if (!c.maxTokens.is_null()) body["maxTokens"] = c.maxTokens;
    auto r = parseChatRequest(body, c.ceiling);
    ASSERT_TRUE(r.ok()) << body.dump();
    EXPECT_DOUBLE_EQ(r->temperature, c.wantTemperature) << body.dump();
    EXPECT_EQ(r->maxTokens, c.wantMaxTokens) << body.dump();
    // With no feature given, the parsed feature is ai.generic.
    EXPECT_EQ(r->feature, "ai.generic");
  }
  auto scan = parseChatRequest({{"messages", msgs}, {"feature", "ai.assistant"}, {"modelRole", "scan"}}, 8192);
  ASSERT_TRUE(scan.ok());
  // Model "m1" and streaming on; the expected body shows maxTokens renamed to max_tokens and
  // neither feature nor modelRole sent upstream.
  const json up = upstreamBody(*scan, "m1", true);
  EXPECT_EQ(up, json({{"model", "m1"},
                      {"messages", msgs},
                      {"temperature", 0.7},
                      {"max_tokens", 3000},
                      {"stream", true}}));
  // modelRole stays on the parsed request even though the upstream body leaves it out.
  EXPECT_EQ(scan->modelRole, "scan");
}

}  // namespace
