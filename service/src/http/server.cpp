// The HTTP engine over Asio and Beast; the only file that includes them.
//
// Event loops (one io_context per thread) own the sockets and never block: a
// connection that is idle, slow or streaming costs a socket, a timer and a
// small buffer, no thread. Handlers run on a fixed worker pool and post their
// reply back to the connection's loop. Each connection lives on one loop, so
// its state needs no lock; only ReplyStream writers cross threads.
#include "http/server.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http.hpp>

#include "common/log.hpp"
#include "http/content_encoding.hpp"
#include "http/cors.hpp"

namespace vellam {
namespace {

namespace net = boost::asio;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;
using Clock = std::chrono::steady_clock;
using Headers = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kJson = "application/json; charset=utf-8";
constexpr int kListenBacklog = 4096;          // bursts of new connections wait here, not in SYN retries
constexpr uint32_t kHeaderLimit = 16 * 1024;  // request line and headers together
constexpr size_t kMaxQueuedJobs = 4096;       // requests waiting for a worker before 503
constexpr size_t kLingerBytes = 1024 * 1024;  // unread request bytes drained before closing
constexpr auto kLinger = std::chrono::seconds(2);
constexpr auto kStopGrace = std::chrono::seconds(10);  // in-flight requests get this long at shutdown

const Headers& fixedHeaders() {
  static const Headers h = {{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}};
  return h;
}

// What the log line of one request says.
struct RequestInfo {
  std::string method;
  std::string path;
  std::string origin;
  Clock::time_point start{};
};

void logRequest(const RequestInfo& info, const std::string& ip, int status, const nlohmann::json& body) {
  log::RequestLine line{info.method, info.path, ip, status, std::nullopt, {}};
  if (info.start != Clock::time_point{})
    line.ms = std::chrono::duration<double, std::milli>(Clock::now() - info.start).count();
  if (status >= 400 && body.is_object())
    if (auto it = body.find("code"); it != body.end() && it->is_string()) line.code = it->get_ref<const std::string&>();
  log::request(line);
}

std::string chunk(std::string_view data) {
  char size[20];
  const int n = std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  std::string out(size, static_cast<size_t>(n));
  out.append(data);
  out.append("\r\n");
  return out;
}

class Connection;

// Everything the server shares among its loops, connections and workers.
struct Engine {
  const Settings& settings;
  const Router& router;
  CorsPolicy cors;

  // Open connections, so shutdown can reach them; touched once per connection.
  std::mutex registryMu;
  std::unordered_map<Connection*, std::weak_ptr<Connection>> registry;

  std::vector<std::unique_ptr<net::io_context>> loops;
  std::vector<net::executor_work_guard<net::io_context::executor_type>> keepRunning;
  tcp::acceptor acceptor;
  net::steady_timer acceptRetry;
  net::steady_timer drainTimer;
  net::thread_pool workers;
  std::atomic<size_t> queuedJobs{0};
  std::atomic<bool> stopping{false};
  size_t nextLoop = 0;

  Engine(const Settings& s, const Router& r);
  net::io_context& mainLoop() { return *loops.front(); }
  void accept();
  void beginStop();
  void drain(Clock::time_point deadline);
  Headers corsHeaders(const std::string& origin) const { return cors.replyHeaders(origin); }
};

// The stream a streaming route writes to, shared with its producer. Writers on
// any thread queue chunks under the lock; the connection's loop sends them.
class StreamChannel final : public ReplyStream {
 public:
  StreamChannel(std::weak_ptr<Connection> conn, net::io_context& loop) : conn_(std::move(conn)), loop_(loop) {}

  bool write(std::string bytes) override;
  void end() override;
  void onStop(std::function<void(StreamStop)> callback) override;
  size_t pendingBytes() const override {
    std::lock_guard lock(mu_);
    return pending_;
  }

  // Loop side.
  void queueHead(std::string head);
  bool take(std::string& out, size_t& payload);  // false when nothing is queued
  void sent(size_t payload);
  bool finished() const;  // ended, and everything is sent
  void stop(StreamStop why);

 private:
  void scheduleFlush();  // with mu_ held

  std::weak_ptr<Connection> conn_;
  net::io_context& loop_;
  mutable std::mutex mu_;
  std::deque<std::pair<std::string, size_t>> queue_;  // wire bytes and their payload size
  size_t pending_ = 0;
  bool ended_ = false;
  bool flushScheduled_ = false;
  std::optional<StreamStop> stopped_;
  std::function<void(StreamStop)> onStop_;
};

// The reply of a deferred route, given later from any thread.
class PendingChannel final : public PendingReply {
 public:
  PendingChannel(std::weak_ptr<Connection> conn, net::io_context& loop) : conn_(std::move(conn)), loop_(loop) {}

  void complete(Reply reply) override;
  void onGone(std::function<void()> callback) override {
    std::unique_lock lock(mu_);
    if (!gone_) {
      onGone_ = std::move(callback);
      return;
    }
    lock.unlock();
    callback();
  }
  // Loop side: the client left, or the connection was closed, before the reply.
  void gone() {
    std::function<void()> callback;
    {
      std::lock_guard lock(mu_);
      if (gone_ || completed_) return;
      gone_ = true;
      callback = std::move(onGone_);
    }
    if (callback) callback();
  }

 private:
  std::weak_ptr<Connection> conn_;
  net::io_context& loop_;
  std::mutex mu_;
  bool completed_ = false;
  bool gone_ = false;
  std::function<void()> onGone_;
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Engine& server, net::io_context& loop, tcp::socket socket)
      : server_(server), loop_(loop), socket_(std::move(socket)), deadline_(loop) {
    error_code ec;
    ip_ = socket_.remote_endpoint(ec).address().to_string();
    socket_.set_option(tcp::no_delay(true), ec);
  }

  ~Connection() {
    if (stream_) stream_->stop(StreamStop::ClientGone);  // its producer may outlive us
    if (pending_) pending_->gone();
    std::lock_guard lock(server_.registryMu);
    server_.registry.erase(this);
  }

  void start() {
    {
      std::lock_guard lock(server_.registryMu);
      server_.registry.emplace(this, weak_from_this());
    }
    waitForRequest();
  }

  // Shutdown reaches every connection on its own loop.
  void serverStopping() {
    closeAfterReply_ = true;
    switch (state_) {
      case State::Idle: close(); break;
      case State::Streaming: stopStream(StreamStop::ServerStopping); break;
      default: break;  // the request in flight finishes, then the connection closes
    }
  }

  void flushStream();
  void finishDeferred(Reply reply);
  void forceClose() { close(); }
  net::io_context& loopOf() { return loop_; }

 private:
  enum class State { Idle, Head, Body, Handling, Waiting, Writing, Streaming, Closing, Closed };

  std::chrono::seconds seconds(int n) const { return std::chrono::seconds(n); }

  // One deadline per connection, re-armed for each phase.
  void arm(Clock::duration d) {
    deadline_.expires_after(d);
    deadline_.async_wait([self = shared_from_this()](error_code ec) {
      if (ec || self->deadline_.expiry() > Clock::now()) return;  // re-armed or cancelled
      self->onDeadline();
    });
  }
  void disarm() { deadline_.cancel(); }

  void onDeadline() {
    switch (state_) {
      case State::Head:
      case State::Body:
        timedOut_ = true;
        socket_.cancel();  // the read completes with an error and answers 408
        break;
      case State::Streaming: stopStream(StreamStop::ClientGone); break;
      case State::Handling:
      case State::Waiting: break;
      default: close(); break;
    }
  }

  void waitForRequest() {
    state_ = State::Idle;
    parser_.reset();
    timedOut_ = false;
    if (server_.stopping || closeAfterReply_) return unreadInput_ ? lingerClose() : close();
    if (buffer_.size() > 0) return readHead();  // a pipelined request is already here
    if (buffer_.capacity() > 64 * 1024) buffer_.shrink_to_fit();
    arm(seconds(server_.settings.idleTimeoutSeconds));
    socket_.async_read_some(buffer_.prepare(1024), [self = shared_from_this()](error_code ec, size_t n) {
      if (ec) return self->close();
      self->buffer_.commit(n);
      self->readHead();
    });
  }

  void readHead() {
    state_ = State::Head;
    info_ = RequestInfo{};
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    parser_->body_limit(boost::none);  // the route's limit is set once the head names the route
    arm(seconds(server_.settings.headTimeoutSeconds));
    http::async_read_header(socket_, buffer_, *parser_,
                            [self = shared_from_this()](error_code ec, size_t) { self->onHead(ec); });
  }

  void onHead(error_code ec) {
    if (ec) return readFailed(ec);
    auto& req = parser_->get();
    info_ = RequestInfo{std::string(req.method_string()), {}, {}, Clock::now()};
    auto target = splitTarget(req.target());
    info_.path = std::move(target.path);
    query_ = std::move(target.query);
    if (auto it = req.find(http::field::origin); it != req.end()) info_.origin = std::string(it->value());
    keepAlive_ = req.keep_alive();

    // The limit is the route's, known before a byte of the body is read.
    size_t limit = server_.settings.maxBodyBytes;
    match_ = RouteMatch{};
    if (req.method() != http::verb::options) {
      match_ = server_.router.match(req.method_string(), info_.path);
      if (match_.route && match_.route->options.maxBodyBytes) limit = match_.route->options.maxBodyBytes;
    }
    limit_ = limit;
    if (auto declared = parser_->content_length(); declared && *declared > limit) return refuse(413);
    parser_->body_limit(limit);
    if (parser_->is_done()) return onBody({});

    if (auto it = req.find(http::field::expect); it != req.end() && boost::beast::iequals(it->value(), "100-continue")) {
      static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      state_ = State::Writing;
      arm(seconds(server_.settings.bodyTimeoutSeconds));
      return net::async_write(socket_, net::buffer(kContinue), [self = shared_from_this()](error_code wec, size_t) {
        if (wec) return self->close();
        self->readBody();
      });
    }
    readBody();
  }

  // The body arrives in pieces; the timeout is the longest pause between them.
  void readBody() {
    state_ = State::Body;
    arm(seconds(server_.settings.bodyTimeoutSeconds));
    http::async_read_some(socket_, buffer_, *parser_, [self = shared_from_this()](error_code ec, size_t) {
      if (ec || self->parser_->is_done()) return self->onBody(ec);
      self->readBody();
    });
  }

  void readFailed(error_code ec) {
    if (timedOut_) return refuse(408);
    if (ec == http::error::body_limit) return refuse(413);
    const bool malformed = ec.category() == http::make_error_code(http::error::bad_target).category() &&
                           ec != http::error::end_of_stream && ec != http::error::partial_message;
    if (malformed) return refuse(400);  // a bad request line, header, chunk or an oversized head
    close();
  }

  void onBody(error_code ec) {
    if (ec) return readFailed(ec);
    disarm();
    state_ = State::Handling;
    auto& req = parser_->get();
    if (req.method() == http::verb::options) return writeReply(preflight(), false);
    if (!match_.route) return writeReply(std::move(match_.miss), req.method() == http::verb::head);

    RequestContext ctx = readRequestContext(
        [&req](const char* name) {
          const auto it = req.find(name);
          return it == req.end() ? std::string() : std::string(it->value());
        },
        ip_, server_.settings.trustForwardedFor);
    ctx.query = std::move(query_);
    const bool head = req.method() == http::verb::head;
    if (auto reply = answerFromMemory(ctx)) return writeReply(std::move(*reply), head);
    if (server_.queuedJobs.fetch_add(1) >= kMaxQueuedJobs) {
      server_.queuedJobs.fetch_sub(1);
      return writeReply(Reply::fail(frameworkError(503, 0)), false);
    }
    std::string encoding;
    if (auto it = req.find(http::field::content_encoding); it != req.end()) encoding = std::string(it->value());
    net::post(server_.workers, [self = shared_from_this(), work = net::make_work_guard(loop_),
                                match = std::move(match_), body = std::move(req.body()), ctx = std::move(ctx),
                                encoding = std::move(encoding), head]() mutable {
      self->server_.queuedJobs.fetch_sub(1);
      // Inflating is work for the pool, not for the loop that moves bytes.
      auto decoded = decodeRequestBody(encoding, std::move(body), self->limit_);
      Outcome outcome = decoded ? self->runHandler(std::move(match), *decoded, std::move(ctx))
                                : Outcome(Reply::fail(decoded.error()));
      if (auto* stream = std::get_if<StreamReply>(&outcome)) return self->openStream(std::move(*stream));
      if (auto* later = std::get_if<DeferredReply>(&outcome)) return self->openDeferred(std::move(*later));
      net::post(self->loop_, [self, reply = std::move(std::get<Reply>(outcome)), head]() mutable {
        self->writeReply(std::move(reply), head);
      });
    });
  }

  void handlerFailed(const char* reason) const {
    log::error("handler_failed", {{"method", info_.method}, {"path", info_.path}, {"reason", reason}});
  }

  std::optional<Reply> answerFromMemory(const RequestContext& ctx) {
    try {
      return server_.router.answerFromMemory(match_, ctx);
    } catch (const std::exception& e) {
      handlerFailed(e.what());
    }
    return std::nullopt;  // the route's own handler decides
  }

  // On a worker.
  Outcome runHandler(RouteMatch match, const std::string& body, RequestContext ctx) {
    try {
      return server_.router.run(std::move(match), body, std::move(ctx));
    } catch (const std::exception& e) {
      handlerFailed(e.what());
    } catch (...) {
      handlerFailed("unknown");
    }
    return Reply::fail(frameworkError(500, limit_));
  }

  Reply preflight() const {
    if (!info_.origin.empty() && !server_.cors.allows(info_.origin))
      return Reply::fail(apiError(403, "origin_not_allowed", "不允许的跨域来源"));
    Reply r;
    r.status = 204;
    r.headers = CorsPolicy::preflightHeaders();
    return r;
  }

  // Answers before or instead of reading the rest of the request, then closes.
  void refuse(int status) {
    closeAfterReply_ = true;
    unreadInput_ = true;
    if (info_.start == Clock::time_point{}) info_.start = Clock::now();
    writeReply(Reply::fail(frameworkError(status, limit_ ? limit_ : server_.settings.maxBodyBytes)), false);
  }

  // Set straight on the reply: no list of them is put together per request.
  void setReplyHeaders(http::response<http::string_body>& res, const Reply& reply) const {
    for (const auto& [k, v] : fixedHeaders()) res.set(k, v);
    bool hasCors = false;
    for (const auto& kv : reply.headers) hasCors = hasCors || kv.first == "Access-Control-Allow-Origin";
    if (!hasCors && !info_.origin.empty())
      for (const auto& [k, v] : server_.corsHeaders(info_.origin)) res.set(k, v);
    if (reply.status == 429 && reply.body.contains("retry_after"))
      res.set(http::field::retry_after, std::to_string(reply.body["retry_after"].get<int64_t>()));
    for (const auto& [k, v] : reply.headers) res.set(k, v);
  }

  void writeReply(Reply reply, bool headOnly) {
    logRequest(info_, ip_, reply.status, reply.body);
    if (state_ == State::Closed) return;  // forced closed while a worker was busy
    auto& res = response_.emplace();
    res.version(11);
    res.result(static_cast<unsigned>(reply.status));
    setReplyHeaders(res, reply);
    if (reply.status != 204) {
      res.set(http::field::content_type, kJson);
      res.body() = reply.serialized ? *reply.serialized : serializeJson(reply.body);
    }
    res.keep_alive(keepAlive_ && !closeAfterReply_ && !server_.stopping);
    closeAfterReply_ = !res.keep_alive();
    res.prepare_payload();
    if (headOnly) {
      const auto size = res.body().size();
      res.body().clear();
      res.content_length(size);
    }
    state_ = State::Writing;
    arm(seconds(server_.settings.bodyTimeoutSeconds));
    http::async_write(socket_, res, [self = shared_from_this()](error_code ec, size_t) {
      self->response_.reset();
      if (ec) return self->close();
      self->disarm();
      self->waitForRequest();
    });
  }

  // Deferred replies: no worker waits; a read stays pending meanwhile, so a
  // client that leaves is noticed at once. Bytes it sends (a pipelined next
  // request) are kept for after the reply. On a worker.
  void openDeferred(DeferredReply later) {
    auto pending = std::make_shared<PendingChannel>(weak_from_this(), loop_);
    net::post(loop_, [self = shared_from_this(), pending] {
      if (self->state_ == State::Closed) return pending->gone();
      self->pending_ = pending;
      self->state_ = State::Waiting;
      self->watchWhileWaiting(self->watchGeneration_);
    });
    if (later.start) later.start(pending);
  }

  void watchWhileWaiting(uint64_t generation) {
    if (buffer_.size() > kHeaderLimit) return;  // enough read ahead; the rest waits in the socket
    socket_.async_read_some(buffer_.prepare(1024), [self = shared_from_this(), generation](error_code ec, size_t n) {
      // Bytes read as the reply was given belong to the next request: kept whatever happened since.
      if (!ec && self->state_ != State::Closed) self->buffer_.commit(n);
      if (self->state_ != State::Waiting || self->watchGeneration_ != generation) return;
      if (ec) return self->close();
      self->watchWhileWaiting(generation);
    });
  }

  // Streams: the head goes out first, then chunks as the producer writes them.
  // A read stays pending meanwhile, so a client that leaves is noticed at once.
  // On a worker.
  void openStream(StreamReply reply) {
    auto channel = std::make_shared<StreamChannel>(weak_from_this(), loop_);
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                       std::string(http::obsolete_reason(static_cast<http::status>(reply.status))) + "\r\n";
    Headers h = fixedHeaders();
    for (auto& kv : server_.corsHeaders(info_.origin)) h.push_back(std::move(kv));
    h.insert(h.end(), reply.headers.begin(), reply.headers.end());
    h.emplace_back("Content-Type", reply.contentType);
    h.emplace_back("Transfer-Encoding", "chunked");
    h.emplace_back("Connection", "close");
    for (const auto& [k, v] : h) head += k + ": " + v + "\r\n";
    head += "\r\n";
    channel->queueHead(std::move(head));
    net::post(loop_, [self = shared_from_this(), channel, status = reply.status] {
      if (self->state_ == State::Closed) return channel->stop(StreamStop::ClientGone);
      self->stream_ = channel;
      self->state_ = State::Streaming;
      self->streamStatus_ = status;
      self->watchClient();
      if (self->server_.stopping) self->stopStream(StreamStop::ServerStopping);
      self->flushStream();
    });
    if (reply.start) reply.start(channel);
  }

  void watchClient() {
    socket_.async_read_some(net::buffer(scratch_), [self = shared_from_this()](error_code ec, size_t) {
      if (self->state_ != State::Streaming) return;
      if (ec) return self->stopStream(StreamStop::ClientGone);
      self->watchClient();  // anything the client sends during a stream is ignored
    });
  }

  void stopStream(StreamStop why) {
    if (!stream_) return;
    if (!stopped_) {
      stopped_ = true;
      stream_->stop(why);
    }
    if (why == StreamStop::ClientGone) return close();
    flushStream();  // sends what onStop wrote and the last chunk, then closes
  }

  void lingerClose() {
    state_ = State::Closing;
    error_code ec;
    socket_.shutdown(tcp::socket::shutdown_send, ec);
    if (ec) return close();
    arm(kLinger);
    buffer_.consume(buffer_.size());
    drainInput(0);
  }

  // The client may still be sending what we did not read; taking it before
  // closing keeps the kernel from resetting the connection over our reply.
  void drainInput(size_t drained) {
    socket_.async_read_some(net::buffer(scratch_), [self = shared_from_this(), drained](error_code ec, size_t n) {
      if (ec || drained + n > kLingerBytes) return self->close();
      self->drainInput(drained + n);
    });
  }

  void close() {
    if (state_ == State::Closed) return;
    if (pending_) {
      pending_->gone();
      pending_.reset();
      logRequest(info_, ip_, 499, nullptr);  // the client left before its reply
    }
    if (stream_ && !stopped_) {
      stopped_ = true;
      stream_->stop(StreamStop::ClientGone);
    }
    if (stream_) logRequest(info_, ip_, streamStatus_, nullptr);
    state_ = State::Closed;
    error_code ec;
    socket_.shutdown(tcp::socket::shutdown_both, ec);
    socket_.close(ec);
    deadline_.cancel();
  }

  Engine& server_;
  net::io_context& loop_;
  tcp::socket socket_;
  net::steady_timer deadline_;
  boost::beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::optional<http::response<http::string_body>> response_;
  std::array<char, 512> scratch_{};
  std::string ip_;
  RequestInfo info_;
  std::map<std::string, std::string> query_;
  RouteMatch match_;
  size_t limit_ = 0;
  State state_ = State::Idle;
  bool keepAlive_ = true;
  bool closeAfterReply_ = false;
  bool timedOut_ = false;
  bool unreadInput_ = false;  // a refused request may still be arriving

  std::shared_ptr<PendingChannel> pending_;
  uint64_t watchGeneration_ = 0;

  std::shared_ptr<StreamChannel> stream_;
  bool streamWriting_ = false;
  bool stopped_ = false;
  int streamStatus_ = 200;
  std::string streamOut_;
};

void Connection::flushStream() {
  if (!stream_ || streamWriting_ || state_ != State::Streaming) return;
  size_t payload = 0;
  if (!stream_->take(streamOut_, payload)) {
    if (stream_->finished()) close();
    return;
  }
  streamWriting_ = true;
  arm(seconds(server_.settings.bodyTimeoutSeconds));  // a client that stops reading is let go
  net::async_write(socket_, net::buffer(streamOut_), [self = shared_from_this(), payload](error_code ec, size_t) {
    self->streamWriting_ = false;
    if (self->state_ != State::Streaming) return;
    self->disarm();
    self->stream_->sent(payload);
    if (ec) return self->stopStream(StreamStop::ClientGone);
    self->flushStream();
  });
}

void Connection::finishDeferred(Reply reply) {
  if (state_ != State::Waiting) return;  // closed meanwhile
  pending_.reset();
  ++watchGeneration_;
  error_code ec;
  socket_.cancel(ec);  // the watching read ends; what it took stays in buffer_
  state_ = State::Handling;
  writeReply(std::move(reply), false);
}

void PendingChannel::complete(Reply reply) {
  {
    std::lock_guard lock(mu_);
    if (completed_ || gone_) return;
    completed_ = true;
  }
  net::post(loop_, [conn = conn_, reply = std::move(reply)]() mutable {
    if (auto c = conn.lock()) c->finishDeferred(std::move(reply));
  });
}

bool StreamChannel::write(std::string bytes) {
  if (bytes.empty()) return true;
  std::lock_guard lock(mu_);
  if (ended_ || stopped_) return false;
  pending_ += bytes.size();
  queue_.emplace_back(chunk(bytes), bytes.size());
  scheduleFlush();
  return true;
}

void StreamChannel::end() {
  std::lock_guard lock(mu_);
  if (ended_ || stopped_) return;
  ended_ = true;
  queue_.emplace_back("0\r\n\r\n", 0);
  scheduleFlush();
}

void StreamChannel::onStop(std::function<void(StreamStop)> callback) {
  std::unique_lock lock(mu_);
  if (!stopped_) {
    onStop_ = std::move(callback);
    return;
  }
  const StreamStop why = *stopped_;
  lock.unlock();
  callback(why);
}

void StreamChannel::queueHead(std::string head) {
  std::lock_guard lock(mu_);
  queue_.emplace_front(std::move(head), 0);
}

bool StreamChannel::take(std::string& out, size_t& payload) {
  std::lock_guard lock(mu_);
  flushScheduled_ = false;
  if (queue_.empty()) return false;
  out.clear();
  payload = 0;
  while (!queue_.empty() && out.size() < 256 * 1024) {
    out += queue_.front().first;
    payload += queue_.front().second;
    queue_.pop_front();
  }
  return true;
}

void StreamChannel::sent(size_t payload) {
  std::lock_guard lock(mu_);
  pending_ -= std::min(pending_, payload);
}

bool StreamChannel::finished() const {
  std::lock_guard lock(mu_);
  return ended_ && queue_.empty();
}

// A server that stops lets the producer write its last words before the reply
// ends; a client that is gone gets nothing more. A producer that already ended
// hears nothing.
void StreamChannel::stop(StreamStop why) {
  std::function<void(StreamStop)> callback;
  {
    std::lock_guard lock(mu_);
    if (stopped_) return;
    if (!ended_) callback = std::move(onStop_);
    onStop_ = nullptr;
    if (why == StreamStop::ClientGone) {
      stopped_ = why;
      queue_.clear();
      pending_ = 0;
    }
  }
  if (callback) callback(why);
  if (why == StreamStop::ServerStopping) {
    end();
    std::lock_guard lock(mu_);
    stopped_ = why;
  }
}

void StreamChannel::scheduleFlush() {
  if (flushScheduled_) return;
  flushScheduled_ = true;
  net::post(loop_, [conn = conn_] {
    if (auto c = conn.lock()) c->flushStream();
  });
}

Engine::Engine(const Settings& s, const Router& r)
    : settings(s),
      router(r),
      cors(s.corsOrigins),
      loops([] {
        std::vector<std::unique_ptr<net::io_context>> v;
        const unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
        for (unsigned i = 0; i < n; ++i) v.push_back(std::make_unique<net::io_context>(1));
        return v;
      }()),
      acceptor(*loops.front()),
      acceptRetry(*loops.front()),
      drainTimer(*loops.front()),
      workers(static_cast<size_t>(s.threads)) {
  for (auto& loop : loops) keepRunning.push_back(net::make_work_guard(*loop));
}

void Engine::accept() {
  net::io_context& loop = *loops[nextLoop++ % loops.size()];
  acceptor.async_accept(loop, [this, &loop](error_code ec, tcp::socket socket) {
    if (!acceptor.is_open()) return;
    if (ec) {
      // Out of descriptors or similar: wait a little instead of spinning.
      log::warn("accept_failed", {{"reason", ec.message()}});
      acceptRetry.expires_after(std::chrono::milliseconds(100));
      acceptRetry.async_wait([this](error_code) {
        if (acceptor.is_open()) accept();
      });
      return;
    }
    auto conn = std::make_shared<Connection>(*this, loop, std::move(socket));
    net::post(loop, [conn] { conn->start(); });
    accept();
  });
}

void Engine::beginStop() {
  if (stopping.exchange(true)) return;
  error_code ec;
  acceptor.close(ec);
  acceptRetry.cancel();
  std::vector<std::shared_ptr<Connection>> open;
  {
    std::lock_guard lock(registryMu);
    for (auto& [ptr, weak] : registry)
      if (auto c = weak.lock()) open.push_back(std::move(c));
  }
  for (auto& c : open) net::post(c->loopOf(), [c] { c->serverStopping(); });
  drain(Clock::now() + kStopGrace);
}

// Waits for the open connections to finish, then lets the loops run out of work.
void Engine::drain(Clock::time_point deadline) {
  bool empty;
  {
    std::lock_guard lock(registryMu);
    empty = registry.empty();
  }
  if (!empty && Clock::now() < deadline) {
    drainTimer.expires_after(std::chrono::milliseconds(20));
    drainTimer.async_wait([this, deadline](error_code) { drain(deadline); });
    return;
  }
  if (!empty) {
    log::warn("stop_forced", {{"reason", "connections still open after the grace period"}});
    std::vector<std::shared_ptr<Connection>> open;
    {
      std::lock_guard lock(registryMu);
      for (auto& [ptr, weak] : registry)
        if (auto c = weak.lock()) open.push_back(std::move(c));
    }
    for (auto& c : open) net::post(c->loopOf(), [c] { c->forceClose(); });
  }
  for (auto& guard : keepRunning) guard.reset();
}

}  // namespace

struct HttpServer::Impl : Engine {
  using Engine::Engine;
};

HttpServer::HttpServer(const Settings& settings, const Router& router)
    : impl_(std::make_unique<Impl>(settings, router)) {}

HttpServer::~HttpServer() = default;

int HttpServer::bind() {
  auto& s = impl_->settings;
  auto& acceptor = impl_->acceptor;
  error_code ec;
  tcp::resolver resolver(impl_->mainLoop());
  const auto endpoints = resolver.resolve(s.host, std::to_string(s.port), tcp::resolver::passive, ec);
  if (ec || endpoints.empty()) return -1;
  const tcp::endpoint endpoint = *endpoints.begin();
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(kListenBacklog, ec);
  if (ec) {
    acceptor.close(ec);
    return -1;
  }
  return acceptor.local_endpoint().port();
}

void HttpServer::run() {
  auto& impl = *impl_;
  net::post(impl.mainLoop(), [&impl] { impl.accept(); });
  std::vector<std::thread> threads;
  for (size_t i = 1; i < impl.loops.size(); ++i) threads.emplace_back([&impl, i] { impl.loops[i]->run(); });
  impl.mainLoop().run();
  for (auto& t : threads) t.join();
  impl.workers.join();
}

void HttpServer::stop() {
  net::post(impl_->mainLoop(), [impl = impl_.get()] { impl->beginStop(); });
}

}  // namespace vellam
