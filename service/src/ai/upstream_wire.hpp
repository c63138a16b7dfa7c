#pragma once
// What the OpenAI-compatible upstream sends, read without trusting its framing:
// an event-stream reader that takes CRLF, LF or CR line ends and bytes split
// anywhere (a character across two reads included), the meaning of one
// streamed chunk, the single answer, and the split of a leading <think> block
// into reasoning.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellam {

struct StreamEvent {
  std::string name;  // "message" unless an event: line names it
  std::string data;  // data: lines joined by LF
};

class EventStreamReader {
 public:
  // The events that these bytes complete, in order.
  std::vector<StreamEvent> feed(std::string_view bytes);
  // At the end of the body: the event left open, when it has data.
  std::optional<StreamEvent> finish();

 private:
  void takeLine(std::string_view line, std::vector<StreamEvent>& out);

  std::string line_;
  bool afterCr_ = false;  // a CR ended the last line; an LF right after it belongs to it
  std::string name_;
  std::string data_;
  bool hasData_ = false;
};

// One streamed chunk's meaning.
struct UpstreamChunk {
  std::string content;
  std::string reasoning;
  bool done = false;  // "[DONE]"
  std::optional<std::string> error;  // the upstream's error type or code (never its message), for the log
};
UpstreamChunk readStreamChunk(const StreamEvent& event);

// The single (not streamed) answer: nullopt when the body is not a chat completion.
struct UpstreamAnswer {
  std::string content;
  std::string reasoning;
};
std::optional<UpstreamAnswer> readSingleAnswer(std::string_view body);

// The upstream's error type or code from an error body, for the log ("" when none).
std::string upstreamErrorKind(std::string_view body);

// Moves a <think>…</think> block at the start of the answer into the
// reasoning, across chunk boundaries. Text without one passes unchanged.
class ThinkSplitter {
 public:
  struct Parts {
    std::string content;
    std::string reasoning;
  };
  Parts feed(std::string_view content);
  Parts finish();

 private:
  enum class State { Start, Thinking, Answer };
  State state_ = State::Start;
  std::string held_;  // text not yet known to be answer or reasoning
  bool answerStarted_ = false;  // leading blank lines after the block are dropped
  void emitAnswer(std::string_view text, Parts& out);
};

}  // namespace vellam
