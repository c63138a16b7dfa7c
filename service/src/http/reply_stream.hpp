#pragma once
// A reply written while its data arrives: server-sent events or any chunked body.
// A streaming route answers with a StreamReply; once the engine has sent the
// head it hands the open stream to `start`, which keeps it and writes from any
// thread without blocking (the engine queues and sends). No thread waits on a
// stream: producers push when they have data.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace vellam {

enum class StreamStop {
  ClientGone,      // the client closed the connection or stopped reading
  ServerStopping,  // shutdown: what onStop writes is still sent, then the reply ends
};

class ReplyStream {
 public:
  virtual ~ReplyStream() = default;

  // Queues bytes for the client. False, and the bytes dropped, once the stream has stopped or ended.
  virtual bool write(std::string bytes) = 0;
  // Ends the reply cleanly; later writes are dropped.
  virtual void end() = 0;
  // Runs once when the stream stops before end() (at once when it already has).
  // The producer stops its own work there (an upstream request, a timer).
  virtual void onStop(std::function<void(StreamStop)> callback) = 0;
  // Bytes queued and not yet taken by the client: a producer faster than its client waits on this.
  virtual size_t pendingBytes() const = 0;
};

struct StreamReply {
  int status = 200;
  std::string contentType = "text/event-stream; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> headers;  // beyond the engine's own
  std::function<void(std::shared_ptr<ReplyStream>)> start;
};

// One server-sent event: "event: NAME\ndata: JSON\n\n" (LF only, the data on one line).
std::string sseEvent(std::string_view name, const nlohmann::json& data);

}  // namespace vellam
