/*
 * Reads OpenAI-style replies. EventStreamReader splits event-stream bytes into named events across
 * any chunk border, and readStreamChunk turns each event into a content or reasoning delta, an end
 * marker or an error kind. readSingleAnswer does the same for a whole reply. ThinkSplitter moves a
 * leading think block out of the content into reasoning, holding back bytes that may be a split
 * tag.
 */
#include "ai/upstream_wire.hpp"

#include <nlohmann/json.hpp>

namespace vellam {
namespace {

constexpr std::string_view kOpen = "<think>";
constexpr std::string_view kClose = "</think>";

std::string trimmedField(std::string_view value) {
  // Only a single space is removed: "data:  x" keeps " x".
  if (!value.empty() && value.front() == ' ') value.remove_prefix(1);  // one space after the colon
  return std::string(value);
}

std::string stringAt(const nlohmann::json& obj, const char* key) {
  const auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string errorKind(const nlohmann::json& error) {
  std::string kind;
  if (error.is_object()) {
    kind = stringAt(error, "code");
    if (kind.empty()) kind = stringAt(error, "type");
  }
  if (kind.empty()) kind = "error";
  return kind.substr(0, 64);
}

bool isBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// How many bytes at the end of `text` could begin `tag`.
size_t partialTagAtEnd(std::string_view text, std::string_view tag) {
  // Example: for "abc</th" and "</think>", n starts at 7 and first matches at 4, so 4 bytes are
  // held back. A full tag is left to find.
  for (size_t n = std::min(text.size(), tag.size() - 1); n > 0; --n)
    if (text.substr(text.size() - n) == tag.substr(0, n)) return n;
  return 0;
}

}  // namespace

std::vector<StreamEvent> EventStreamReader::feed(std::string_view bytes) {
  std::vector<StreamEvent> out;
  for (const char c : bytes) {
    if (afterCr_) {
      afterCr_ = false;
      // CR LF is one line end, even when the LF arrives in the next feed.
      if (c == '\n') continue;
    }
    if (c == '\r' || c == '\n') {
      afterCr_ = c == '\r';
      takeLine(line_, out);
      line_.clear();
    } else {
      line_ += c;
    }
  }
  return out;
}

std::optional<StreamEvent> EventStreamReader::finish() {
  std::vector<StreamEvent> out;
  if (!line_.empty()) takeLine(line_, out);
  line_.clear();
  // The blank line flushes pending data, so finish yields at most one event.
  takeLine("", out);
  if (out.empty()) return std::nullopt;
  return std::move(out.front());
}

void EventStreamReader::takeLine(std::string_view line, std::vector<StreamEvent>& out) {
  if (line.empty()) {
    // An event with no data lines is dropped, and an unnamed one is called "message".
    if (hasData_) out.push_back({name_.empty() ? "message" : name_, std::move(data_)});
    name_.clear();
    data_.clear();
    hasData_ = false;
    return;
  }
  if (line.front() == ':') return;  // a comment
  const size_t colon = line.find(':');
  const std::string_view field = line.substr(0, colon);
  // A line without a colon is a field with an empty value. Fields other than data and event are
  // ignored.
  const std::string value = colon == std::string_view::npos ? std::string() : trimmedField(line.substr(colon + 1));
  if (field == "data") {
    if (hasData_) data_ += '\n';
    data_ += value;
    hasData_ = true;
  } else if (field == "event") {
    name_ = value;
  }
}

UpstreamChunk readStreamChunk(const StreamEvent& event) {
  UpstreamChunk chunk;
  // The end marker is not JSON, so it is checked before parsing.
  if (event.data == "[DONE]") {
    chunk.done = true;
    return chunk;
  }
  // With exceptions off, bad JSON gives a discarded value, which is not an object.
  const auto doc = nlohmann::json::parse(event.data, nullptr, false);
  if (!doc.is_object()) {
    if (event.name == "error") chunk.error = "error";
    return chunk;
  }
  // An error object in the payload wins over the event name; code is preferred over type, then
  // "error".
  if (const auto it = doc.find("error"); it != doc.end() && !it->is_null()) {
    chunk.error = errorKind(*it);
    return chunk;
  }
  if (event.name == "error") {
    chunk.error = errorKind(doc);
    return chunk;
  }
  const auto choices = doc.find("choices");
  // Only the first choice is read; anything missing yields an empty chunk.
  if (choices == doc.end() || !choices->is_array() || choices->empty() || !(*choices)[0].is_object()) return chunk;
  const auto& choice = (*choices)[0];
  const auto delta = choice.find("delta");
  if (delta == choice.end() || !delta->is_object()) return chunk;
  chunk.content = stringAt(*delta, "content");
  chunk.reasoning = stringAt(*delta, "reasoning_content");
  if (chunk.reasoning.empty()) chunk.reasoning = stringAt(*delta, "reasoning");
  return chunk;
}

std::optional<UpstreamAnswer> readSingleAnswer(std::string_view body) {
  const auto doc = nlohmann::json::parse(body, nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  const auto choices = doc.find("choices");
  if (choices == doc.end() || !choices->is_array() || choices->empty() || !(*choices)[0].is_object())
    return std::nullopt;
  const auto message = (*choices)[0].find("message");
  if (message == (*choices)[0].end() || !message->is_object()) return std::nullopt;
  UpstreamAnswer answer;
  ThinkSplitter split;
  // The content goes through the same splitter, so its think block is appended after any separate
  // reasoning field.
  auto parts = split.feed(stringAt(*message, "content"));
  auto rest = split.finish();
  answer.content = parts.content + rest.content;
  answer.reasoning = stringAt(*message, "reasoning_content");
  if (answer.reasoning.empty()) answer.reasoning = stringAt(*message, "reasoning");
  answer.reasoning += parts.reasoning + rest.reasoning;
  return answer;
}

std::string upstreamErrorKind(std::string_view body) {
  const auto doc = nlohmann::json::parse(body, nullptr, false);
  // Returns empty when the body has no error object, unlike errorKind's "error" fallback.
  if (!doc.is_object() || !doc.contains("error")) return "";
  return errorKind(doc["error"]);
}

void ThinkSplitter::emitAnswer(std::string_view text, Parts& out) {
  if (!answerStarted_) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    if (text.empty()) return;
    answerStarted_ = true;
  }
  out.content.append(text);
}

ThinkSplitter::Parts ThinkSplitter::feed(std::string_view content) {
  Parts out;
  held_.append(content);
  if (state_ == State::Start) {
    size_t lead = 0;
    while (lead < held_.size() && isBlank(held_[lead])) ++lead;
    const std::string_view rest = std::string_view(held_).substr(lead);
    // While the text after any leading blanks is still a prefix of the tag, nothing is emitted; "
    // <th" waits.
    if (rest.size() < kOpen.size() && kOpen.substr(0, rest.size()) == rest) return out;  // may still open
    if (rest.substr(0, kOpen.size()) == kOpen) {
      state_ = State::Thinking;
      held_.erase(0, lead + kOpen.size());
    } else {
      state_ = State::Answer;
      answerStarted_ = true;  // nothing is trimmed from an answer without a block
    }
  }
  if (state_ == State::Thinking) {
    const size_t close = held_.find(kClose);
    if (close == std::string::npos) {
      const size_t keep = partialTagAtEnd(held_, kClose);
      // Until the close tag arrives, everything except a possible partial close tag at the end is
      // reasoning.
      out.reasoning = held_.substr(0, held_.size() - keep);
      held_.erase(0, held_.size() - keep);
      return out;
    }
    out.reasoning = held_.substr(0, close);
    held_.erase(0, close + kClose.size());
    // The text after the close tag falls through to emitAnswer in the same call.
    state_ = State::Answer;
  }
  emitAnswer(held_, out);
  held_.clear();
  return out;
}

ThinkSplitter::Parts ThinkSplitter::finish() {
  Parts out;
  // Held bytes count as reasoning inside a block; from Start they become answer text with leading
  // blanks trimmed.
  if (state_ == State::Thinking) out.reasoning = std::move(held_);
  else emitAnswer(held_, out);
  held_.clear();
  return out;
}

}  // namespace vellam
