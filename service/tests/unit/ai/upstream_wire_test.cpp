// Reading the upstream: event framing in any line-end style and split
// anywhere, chunk meanings, single answers and <think> blocks.
#include <gtest/gtest.h>

#include "ai/upstream_wire.hpp"

using namespace vellam;

namespace {

// Feeds `wire` in pieces of `step` bytes and gathers every event's data.
std::vector<std::string> readAll(const std::string& wire, size_t step) {
  // One reader across all pieces, so events split between feeds must be carried over.
  EventStreamReader reader;
  std::vector<std::string> out;
  // substr clamps, so the last piece may be shorter than step.
  for (size_t i = 0; i < wire.size(); i += step)
    for (auto& e : reader.feed(std::string_view(wire).substr(i, step))) out.push_back(e.name + "|" + e.data);
  // finish yields an event still open when the wire ends without its blank line.
  if (auto last = reader.finish()) out.push_back(last->name + "|" + last->data);
  return out;
}

TEST(EventStreamReader, SameEventsWhateverTheFramingAndSplits) {
  // Unnamed events come out as "message", the two data lines join with a newline, and "data:y"
  // without a space still gives "y".
  const std::vector<std::string> want = {"message|{\"a\":\"世界\"}", "error|x\ny", "message|[DONE]"};
  // Both ": comment" and the lone ":" are comment lines and yield nothing.
  const std::string lf = ": comment\ndata: {\"a\":\"世界\"}\n\nevent: error\ndata: x\ndata:y\n\n:\ndata: [DONE]\n\n";
  auto replaceAll = [](std::string s, const std::string& nl) {
    std::string out;
    // Swaps each LF for the chosen line end.
    for (char c : s) out += c == '\n' ? nl : std::string(1, c);
    return out;
  };
  // Every line-end style at every step; with step 1 a CRLF arrives as CR and LF in separate feeds
  // and the events must still match, and step 1000 feeds the whole wire at once.
  for (const std::string nl : {"\n", "\r\n", "\r"})
    for (const size_t step : {1u, 2u, 3u, 7u, 1000u}) {
      EXPECT_EQ(readAll(replaceAll(lf, nl), step), want) << "newline " << nl.size() << " step " << step;
    }
  // A body that ends without the blank line still yields its last event.
  EXPECT_EQ(readAll("data: {\"x\":1}", 4), std::vector<std::string>{"message|{\"x\":1}"});
  // Events without data are nothing.
  EXPECT_TRUE(readAll("event: delta\n\n: only a comment\n\n", 5).empty());
}

TEST(UpstreamChunk, ContentReasoningDoneAndErrors) {
  // Event name defaults to "message", the name given to unnamed events.
  auto chunk = [](std::string data, std::string name = "message") { return readStreamChunk({name, data}); };
  auto c = chunk(R"({"choices":[{"delta":{"content":"答","reasoning_content":"想"}}]})");
  EXPECT_EQ(c.content, "答");
  EXPECT_EQ(c.reasoning, "想");
  // A delta's "reasoning" key is read as reasoning too.
  EXPECT_EQ(chunk(R"({"choices":[{"delta":{"reasoning":"思"}}]})").reasoning, "思");
  EXPECT_TRUE(chunk("[DONE]").done);
  // The error is taken from the type field, not the message text.
  EXPECT_EQ(chunk(R"({"error":{"message":"sk-secret leaked","type":"server_error"}})").error, "server_error");
  // Without a type, the code field serves.
  EXPECT_EQ(chunk(R"({"error":{"code":"overloaded"}})").error, "overloaded");
  // An event named "error" is an error even with empty or non-JSON data, and the error is then the
  // event name.
  EXPECT_EQ(chunk("{}", "error").error, "error");
  EXPECT_EQ(chunk("not json", "error").error, "error");
  // Unparseable data, missing or empty choices and a null delta all give an empty chunk: not done
  // and no error.
  for (const char* nothing : {"not json", "{}", R"({"choices":[]})", R"({"choices":[{"delta":null}]})"}) {
    const auto n = chunk(nothing);
    EXPECT_TRUE(n.content.empty() && n.reasoning.empty() && !n.done && !n.error) << nothing;
  }
}

TEST(UpstreamAnswer, SingleRepliesAndErrorKinds) {
  // The leading think block in content moves to reasoning, appended after reasoning_content, and
  // the blank lines after the closing tag are dropped.
  auto a = readSingleAnswer(R"({"choices":[{"message":{"content":"<think>推理</think>\n\n答案","reasoning_content":"链"}}]})");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->content, "答案");
  EXPECT_EQ(a->reasoning, "链推理");
  // Non-JSON, or a choice without a message, gives no answer.
  EXPECT_FALSE(readSingleAnswer("<html>"));
  EXPECT_FALSE(readSingleAnswer(R"({"choices":[{}]})"));
  EXPECT_EQ(upstreamErrorKind(R"({"error":{"message":"Incorrect API key sk-abc","code":"invalid_api_key"}})"),
            "invalid_api_key");
  // A body that is not JSON has no error kind, which comes out empty.
  EXPECT_EQ(upstreamErrorKind("Service Unavailable"), "");
}

TEST(ThinkSplitter, LeadingBlockBecomesReasoningAcrossAnySplit) {
  const struct {
    // A think block counts only at the start after whitespace; later or differently named tags
    // stay content, an unclosed block all becomes reasoning, a partial tag is content at finish,
    // and comment-style markers are not recognised.
    std::string text, content, reasoning;
  } cases[] = {
      {"<think>先想</think>\n\n答案", "答案", "先想"},
      {"  \n<think>a</think>b", "b", "a"},
      {"没有思考块 <think>x</think>", "没有思考块 <think>x</think>", ""},
      {"<thinking>不是</thinking>", "<thinking>不是</thinking>", ""},
      {"<think>未闭合", "", "未闭合"},
      {"<thi", "<thi", ""},
      {"<!--小栖思考-->\n推理\n<!--/小栖思考-->\n答", "<!--小栖思考-->\n推理\n<!--/小栖思考-->\n答", ""},
  };
  for (const auto& c : cases)
    for (size_t step = 1; step <= c.text.size(); ++step) {
      ThinkSplitter s;
      std::string content, reasoning;
      for (size_t i = 0; i < c.text.size(); i += step) {
        auto p = s.feed(std::string_view(c.text).substr(i, step));
        content += p.content;
        reasoning += p.reasoning;
      }
      // finish releases text held back while a tag might still be forming.
      auto p = s.finish();
      content += p.content;
      reasoning += p.reasoning;
      EXPECT_EQ(content, c.content) << c.text << " step " << step;
      EXPECT_EQ(reasoning, c.reasoning) << c.text << " step " << step;
    }
}

}  // namespace
