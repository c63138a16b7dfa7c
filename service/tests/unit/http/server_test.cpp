// The HTTP engine on a loopback port, driven by a plain socket client: streamed
// replies (arrival as written, the client leaving, shutdown mid-stream),
// deferred replies and per-route body limits.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "http/server.hpp"

using namespace vellam;
using namespace std::chrono_literals;

namespace {

// A blocking loopback TCP client that sends raw HTTP and collects every byte it receives, so tests
// can inspect the exact status lines, headers and chunk framing.
class RawClient {
 public:
  explicit RawClient(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Failure to connect is recorded rather than thrown, and tests check it through connected().
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~RawClient() { close(); }

  bool connected() const { return connected_; }
  // Loops because send may write only part of the data; MSG_NOSIGNAL makes a write to a closed
  // peer return an error instead of raising SIGPIPE, and any error silently stops the send.
  void send(std::string_view data) {
    while (!data.empty()) {
      const ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      data.remove_prefix(static_cast<size_t>(n));
    }
  }
  // Reads until `done` holds for what arrived, the peer closes, or the time is up.
  const std::string& readUntil(const std::function<bool(const std::string&)>& done,
                               std::chrono::milliseconds timeout = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // received_ accumulates over calls, so a later readUntil starts from everything read so far,
    // and the predicate is checked before any wait.
    while (!done(received_) && !eof_) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left <= 0ms) break;
      pollfd p{fd_, POLLIN, 0};
      // A poll that times out or is interrupted loops back, and the remaining time is recomputed
      // against the deadline.
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[4096];
      const ssize_t n = recv(fd_, buf, sizeof buf, 0);
      // recv returning 0 (orderly close) or an error both count as end of stream, and closedByPeer
      // reports that.
      if (n <= 0) eof_ = true;
      else received_.append(buf, static_cast<size_t>(n));
    }
    return received_;
  }
  // A predicate that never holds makes the read last until the peer closes or the timeout passes.
  const std::string& readToEnd(std::chrono::milliseconds timeout = 5s) {
    return readUntil([](const std::string&) { return false; }, timeout);
  }
  bool closedByPeer() const { return eof_; }
  // Setting fd_ to -1 makes a second close, including the destructor's, do nothing.
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  bool connected_ = false;
  bool eof_ = false;
  std::string received_;
};

bool contains(const std::string& haystack, std::string_view needle) {
  return haystack.find(needle) != std::string::npos;
}

// The payload of a chunked body that follows the head.
std::string dechunk(const std::string& reply) {
  size_t pos = reply.find("\r\n\r\n");
  if (pos == std::string::npos) return {};
  pos += 4;
  std::string out;
  for (;;) {
    const size_t lineEnd = reply.find("\r\n", pos);
    if (lineEnd == std::string::npos) return out;
    // Each chunk starts with its size in hex, and a size of 0 marks the terminating chunk.
    const size_t size = std::stoul(reply.substr(pos, lineEnd - pos), nullptr, 16);
    if (size == 0) return out;
    out += reply.substr(lineEnd + 2, size);
    // Skips the chunk data and the CRLF that follows it to reach the next size line; a reply cut
    // short returns what was decoded so far.
    pos = lineEnd + 2 + size + 2;
  }
}

// What a producer saw of its stream.
struct ProducerLog {
  // Guards every field below; set changes them under this lock and waitFor reads them under it.
  std::mutex mu;
  std::condition_variable cv;
  std::optional<StreamStop> stop;
  bool writeRefused = false;
  bool clientHasFirst = false;

  // Waits at most 5 s and returns either way, so a test that never gets its signal fails on the
  // following EXPECT instead of hanging.
  void waitFor(const std::function<bool()>& pred) {
    std::unique_lock lock(mu);
    cv.wait_for(lock, 5s, pred);
  }
  // Notifies after releasing the lock, so a woken waiter can take the lock at once.
  void set(const std::function<void()>& change) {
    {
      std::lock_guard lock(mu);
      change();
    }
    cv.notify_all();
  }
};

// Runs an HttpServer on a loopback port on its own thread, with routes added to router_ by each
// test before start().
class LoopbackServer : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_.host = "127.0.0.1";
    // Port 0 lets the system pick a free port, and bind() returns the port that was actually
    // chosen.
    settings_.port = 0;
    settings_.threads = 2;
    // A 1024-byte default body limit, which is the 1 KB that appears in the body-limit test's
    // hint.
    settings_.maxBodyBytes = 1024;
  }
  void TearDown() override {
    // Stops the server before joining the producer threads, so none of them outlives the server
    // they write to.
    stop();
    for (auto& t : producers_) t.join();
  }

  void start() {
    server_ = std::make_unique<HttpServer>(settings_, router_);
    // Binding before the thread starts means port_ is known, and connections are accepted, before
    // any client connects.
    port_ = server_->bind();
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_->run(); });
  }
  void stop() {
    // Returns early once the server thread has been joined, so a test may call stop() itself and
    // TearDown's second call does nothing.
    if (!thread_.joinable()) return;
    server_->stop();
    thread_.join();
  }
  // A producer runs on its own thread here, as an upstream relay would.
  void produce(std::function<void()> body) { producers_.emplace_back(std::move(body)); }

  Settings settings_;
  Router router_;
  std::unique_ptr<HttpServer> server_;
  std::thread thread_;
  std::vector<std::thread> producers_;
  int port_ = 0;
};

// Carries the desktop Origin so the streamed reply is expected to include the CORS header for it.
constexpr const char* kStreamRequest =
    "GET /api/v1/test/stream HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: vellam://app\r\n\r\n";

TEST_F(LoopbackServer, StreamsEventsAsTheyAreWrittenAndEndsCleanly) {
  ProducerLog log;
  router_.addStream(Method::Get, "/api/v1/test/stream", [&](const RequestContext& ctx) -> Result<StreamReply> {
    // Returning an error here, before any stream exists, gives a normal error reply instead of a
    // stream.
    if (ctx.query.count("deny")) return apiError(401, "unauthorized", "请先登入");
    StreamReply reply;
    reply.start = [&](std::shared_ptr<ReplyStream> stream) {
      // The lambda holds the shared_ptr, which keeps the stream alive on the producer thread after
      // start returns.
      produce([&log, stream] {
        stream->write(sseEvent("delta", {{"content", "第一段"}}));
        // The rest waits until the client holds the first event: nothing is buffered to the end.
        log.waitFor([&] { return log.clientHasFirst; });
        stream->write(sseEvent("delta", {{"content", "第二段"}}));
        stream->write(sseEvent("done", nlohmann::json::object()));
        stream->end();
      });
    };
    return reply;
  });
  start();

  RawClient client(port_);
  client.send(kStreamRequest);
  // The client reads the first event before releasing the producer, so the test proves that events
  // arrive as they are written.
  client.readUntil([](const std::string& r) { return contains(r, "第一段"); });
  log.set([&] { log.clientHasFirst = true; });
  const std::string& reply = client.readToEnd();
  EXPECT_TRUE(client.closedByPeer());
  // rfind with position 0 matches only at the start, so this checks the status line comes first.
  EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply;
  for (const char* header : {"Content-Type: text/event-stream; charset=utf-8", "Transfer-Encoding: chunked",
                             "Access-Control-Allow-Origin: vellam://app", "Cache-Control: no-store"})
    EXPECT_TRUE(contains(reply, header)) << header;
  // The reply must end with the zero-size chunk, which shows that end() closed the chunked body
  // properly.
  EXPECT_TRUE(reply.ends_with("0\r\n\r\n"));
  EXPECT_EQ(dechunk(reply),
            "event: delta\ndata: {\"content\":\"第一段\"}\n\n"
            "event: delta\ndata: {\"content\":\"第二段\"}\n\n"
            "event: done\ndata: {}\n\n");

  // A streaming route that refuses answers with the usual envelope.
  RawClient denied(port_);
  // Connection: close makes the server close after the reply, so readToEnd returns at once instead
  // of waiting for its timeout.
  denied.send("GET /api/v1/test/stream?deny=1 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  const std::string& refusal = denied.readToEnd();
  EXPECT_EQ(refusal.rfind("HTTP/1.1 401", 0), 0u) << refusal;
  EXPECT_TRUE(contains(refusal, "\"code\":\"unauthorized\""));
}

TEST_F(LoopbackServer, ClientLeavingMidStreamStopsTheProducer) {
  ProducerLog log;
  router_.addStream(Method::Get, "/api/v1/test/stream", [&](const RequestContext&) -> Result<StreamReply> {
    StreamReply reply;
    reply.start = [&](std::shared_ptr<ReplyStream> stream) {
      // onStop is registered before the producer starts, so the stop reason is captured however
      // early the client leaves.
      stream->onStop([&log](StreamStop why) { log.set([&] { log.stop = why; }); });
      produce([&log, stream] {
        for (int n = 0; n < 2000; ++n) {
          // write returns false once the stream can no longer be delivered, and the producer
          // records this and exits; with 2000 writes 5 ms apart it would otherwise run about 10 s.
          if (!stream->write(sseEvent("delta", {{"n", n}}))) return log.set([&] { log.writeRefused = true; });
          std::this_thread::sleep_for(5ms);
        }
      });
    };
    return reply;
  });
  start();

  RawClient client(port_);
  client.send(kStreamRequest);
  client.readUntil([](const std::string& r) { return contains(r, "event: delta"); });
  // Closing right after the first event is received, while the producer is still writing.
  client.close();
  log.waitFor([&] { return log.stop.has_value() && log.writeRefused; });
  EXPECT_EQ(log.stop, StreamStop::ClientGone);
  EXPECT_TRUE(log.writeRefused);

  // The server goes on serving.
  RawClient next(port_);
  next.send("GET /api/v1/nowhere HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(next.readToEnd().rfind("HTTP/1.1 404", 0), 0u);
}

TEST_F(LoopbackServer, ShutdownEndsOpenStreamsWithTheirLastWords) {
  ProducerLog log;
  router_.addStream(Method::Get, "/api/v1/test/stream", [&](const RequestContext&) -> Result<StreamReply> {
    StreamReply reply;
    reply.start = [&](std::shared_ptr<ReplyStream> stream) {
      // Written synchronously inside start, before the stop handler is even registered.
      stream->write(sseEvent("delta", {{"content", "开头"}}));
      // The stop handler writes one last event before the stream is ended, which the client must
      // receive before the zero chunk.
      stream->onStop([&log, stream](StreamStop why) {
        stream->write(sseEvent("error", {{"message", "服务正在重启"}}));
        log.set([&] { log.stop = why; });
      });
    };
    return reply;
  });
  start();

  // idle connects but never sends a request, so it tests that shutdown also closes connections
  // that are only waiting.
  RawClient streaming(port_), idle(port_);
  ASSERT_TRUE(idle.connected());
  streaming.send(kStreamRequest);
  streaming.readUntil([](const std::string& r) { return contains(r, "开头"); });
  // log.stop is read right after stop() without waiting, relying on stop() having run the stop
  // handlers before it returned.
  stop();  // returns once every connection is done

  EXPECT_EQ(log.stop, StreamStop::ServerStopping);
  const std::string& reply = streaming.readToEnd(1s);
  EXPECT_TRUE(streaming.closedByPeer());
  EXPECT_TRUE(reply.ends_with("0\r\n\r\n"));
  EXPECT_TRUE(dechunk(reply).ends_with("event: error\ndata: {\"message\":\"服务正在重启\"}\n\n"));
  idle.readToEnd(1s);
  EXPECT_TRUE(idle.closedByPeer());
}

TEST_F(LoopbackServer, BodyLimitsAreTheRoutesAndRefusedAsSoonAsPassed) {
  // Echoes the length of the "text" field, so a 200 reply shows that the whole body reached the
  // handler.
  auto echo = [](const RequestContext& ctx) { return Reply::ok({{"size", ctx.body.value("text", "").size()}}); };
  router_.add(Method::Post, "/api/v1/test/small", echo);
  RouteOptions large;
  large.maxBodyBytes = 64 * 1024;
  router_.add(Method::Post, "/api/v1/test/large", echo, large);
  start();

  // {"text":" is 9 bytes and "} is 2, so body(n) is exactly n bytes; body(2048) is 2048 bytes.
  auto body = [](size_t size) { return "{\"text\":\"" + std::string(size - 11, 'x') + "\"}"; };
  const struct {
    const char* path;
    std::string request;
    const char* status;
    const char* hint;
  } cases[] = {
      {"/api/v1/test/small", "Content-Length: 2048\r\n\r\n" + body(2048), "413", "请求体不能超过 1 KB"},
      {"/api/v1/test/large", "Content-Length: 2048\r\n\r\n" + body(2048), "200", ""},
      // Declared far beyond the limit: refused before any of it is sent.
      {"/api/v1/test/large", "Content-Length: 10737418240\r\n\r\n", "413", "请求体不能超过 64 KB"},
      // Chunked: refused once what arrived passes the limit.
      {"/api/v1/test/small", "Transfer-Encoding: chunked\r\n\r\n800\r\n" + std::string(2048, 'x') + "\r\n", "413", ""},
      {"/api/v1/test/large", "Transfer-Encoding: chunked\r\n\r\n800\r\n" + body(2048) + "\r\n0\r\n\r\n", "200", ""},
  };
  for (const auto& c : cases) {
    RawClient client(port_);
    client.send(std::string("POST ") + c.path + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n" +
                c.request);
    // Stops at the first '}', which ends the JSON body of both success and error replies.
    const std::string& reply = client.readUntil([](const std::string& r) { return contains(r, "}"); }, 3s);
    // The first 12 bytes are "HTTP/1.1 " plus the three-digit status.
    EXPECT_EQ(reply.substr(0, 12), std::string("HTTP/1.1 ") + c.status) << c.path << "\n" << reply;
    EXPECT_TRUE(contains(reply, c.hint)) << reply;
    if (std::string_view(c.status) == "413") {
      EXPECT_TRUE(contains(reply, "\"code\":\"payload_too_large\""));
      // After a 413 the server closes the connection instead of reading the rest of the oversized
      // body.
      client.readToEnd(3s);
      EXPECT_TRUE(client.closedByPeer());
    }
  }
}

// Checks that deferred replies hold no worker thread while they wait, that a client's departure is
// reported, and that pipelined requests are still answered in order.
TEST_F(LoopbackServer, DeferredRepliesHoldNoWorkerAndNoticeTheClientLeaving) {
  // Replies given later by hand; two workers only, so a waiting reply that held one would starve the rest.
  std::mutex mu;
  // Handlers run on server threads and store their pending replies here, while the test thread
  // reads them, so insertions take mu.
  std::map<int, std::shared_ptr<PendingReply>> waiting;  // by the client's number
  std::atomic<int> gone{0};
  router_.addDeferred(Method::Post, "/api/v1/test/later", [&](const RequestContext& ctx) -> Result<DeferredReply> {
    if (ctx.body.value("deny", false)) return apiError(403, "denied", "不允许");
    // The client number comes from the request body, defaulting to -1, and is captured by value
    // because ctx does not outlive the handler.
    return DeferredReply{[&, i = ctx.body.value("i", -1)](std::shared_ptr<PendingReply> pending) {
      pending->onGone([&] { ++gone; });
      std::lock_guard lock(mu);
      waiting[i] = std::move(pending);
    }};
  });
  router_.add(Method::Get, "/api/v1/test/now", [](const RequestContext&) { return Reply::ok({{"now", true}}); });
  start();

  auto post = [](std::string_view body) {
    return "POST /api/v1/test/later HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
  };
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < 6; ++i) {
    clients.push_back(std::make_unique<RawClient>(port_));
    clients.back()->send(post("{\"i\":" + std::to_string(i) + "}"));
  }
  auto waitingCount = [&] {
    std::lock_guard lock(mu);
    return waiting.size();
  };
  // Polls for up to 5 s until all six handlers have stored their pending replies.
  for (int i = 0; i < 500 && waitingCount() < 6; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(waitingCount(), 6u);

  // Ordinary requests go on while six replies wait.
  RawClient now(port_);
  now.send("GET /api/v1/test/now HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  // Six replies are waiting and there are only two worker threads, so this request is answered
  // only if waiting replies hold no worker.
  EXPECT_TRUE(contains(now.readToEnd(), "{\"now\":true}"));

  // The first client pipelines its next request while it waits; both are answered, in order.
  clients[0]->send("GET /api/v1/test/now HTTP/1.1\r\nHost: x\r\n\r\n");
  // The pause gives the pipelined request time to arrive before the deferred reply completes, so
  // the test checks ordering rather than timing.
  std::this_thread::sleep_for(50ms);
  waiting[0]->complete(Reply::ok({{"answer", "晚到的回答"}}));
  // Only the first complete counts; a second call on the same reply sends nothing.
  waiting[0]->complete(Reply::ok({{"answer", "second call ignored"}}));
  const std::string& both = clients[0]->readUntil([](const std::string& r) { return contains(r, "\"now\""); });
  EXPECT_EQ(both.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << both;
  EXPECT_LT(both.find("晚到的回答"), both.find("{\"now\":true}"));
  EXPECT_FALSE(contains(both, "second call ignored"));

  // A client that leaves is noticed without any write: the producer hears it at once.
  clients[1]->close();
  for (int i = 0; i < 500 && gone.load() < 1; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(gone.load(), 1);
  // Completing a reply whose client has gone sends nothing and must not disturb the server.
  waiting[1]->complete(Reply::ok({{"late", true}}));  // harmless

  // A deferred route that refuses answers with the envelope at once.
  RawClient denied(port_);
  denied.send(post("{\"deny\":true}"));
  EXPECT_TRUE(contains(denied.readUntil([](const std::string& r) { return contains(r, "}"); }), "\"code\":\"denied\""));

  // Completion can carry an error reply, and each of these four clients receives a 502.
  for (size_t i = 2; i < 6; ++i) waiting[i]->complete(Reply::fail(apiError(502, "UPSTREAM_ERROR", "上游出错")));
  for (size_t i = 2; i < 6; ++i)
    EXPECT_EQ(clients[i]->readUntil([](const std::string& r) { return contains(r, "}"); }).rfind("HTTP/1.1 502", 0), 0u);
  // Completed replies, including the ones answered with errors, never fire onGone, so only client
  // 1's departure is counted.
  EXPECT_EQ(gone.load(), 1);
}

}  // namespace
