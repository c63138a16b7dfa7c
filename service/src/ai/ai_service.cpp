/*
 * Relays a signed-in client's chat request to its configured upstream, either as one JSON reply
 * (chat) or as a server-sent event stream (chatStream). Both paths first pass admit, which checks
 * the session, disabled account, maintenance, feature switch, upstream and key, per-user rate and
 * request body in that order, and builds the UpstreamCall. The call is then started on upstream_
 * with data and done handlers and cancelled when the client goes away. Single replies collect the
 * body under a cap and parse it when done. StreamRelay turns upstream events into delta, done or
 * error events. Each relayed call that reaches done writes one ai_call log line.
 */
#include "ai/ai_service.hpp"

#include <atomic>

#include "ai/upstream_wire.hpp"
#include "auth/rate_limiter.hpp"
#include "common/log.hpp"
#include "common/text.hpp"
#include "common/time.hpp"

namespace vellam {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr size_t kMaxUpstreamBody = 8 * 1024 * 1024;  // a single answer larger than this is refused
constexpr size_t kMaxErrorBody = 4096;  // what is kept of an upstream's error body (for its error kind)
constexpr size_t kMaxUnframed = 1024 * 1024;  // a whole answer sent to a streamed request

const char* const kNotConfigured = "AI 功能暂不可用，请联系管理员";
const char* const kUnavailable = "AI 服务暂时不可用，请稍后再试";

// Only 2xx counts as success.
bool success(long status) { return status >= 200 && status < 300; }

// Blank means only spaces, tabs, CR and LF, and an empty string is blank.
bool blank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

nlohmann::json errorEvent(const ApiError& e) { return e.toJson(); }

// One relayed call's log line: never the messages, never the key.
void logCall(const char* kind, int64_t userId, const std::string& feature, const std::string& role,
             const std::string& model, SteadyClock::time_point started, const std::string& outcome,
             const UpstreamOutcome& up, const std::string& errorKind, size_t chars) {
  // ms runs from the call's start to this moment. role, reason and upstreamError appear only when
  // non-empty.
  nlohmann::json line = {{"kind", kind},
                         {"user", userId},
                         {"feature", feature},
                         {"model", model},
                         {"outcome", outcome},
                         {"upstreamStatus", up.status},
                         {"chars", chars},
                         {"ms", std::chrono::duration<double, std::milli>(SteadyClock::now() - started).count()}};
  if (!role.empty()) line["role"] = role;
  if (!up.failure.empty()) line["reason"] = up.failure;
  if (!errorKind.empty()) line["upstreamError"] = errorKind;
  log::info("ai_call", std::move(line));
}

// An answered call is "ok" whatever the end. An unanswered call that finished is named by its
// status: "empty" for 2xx and "upstream_error" otherwise.
std::string outcomeName(const UpstreamOutcome& o, bool answered) {
  if (answered) return "ok";
  switch (o.end) {
    case UpstreamEnd::Cancelled: return "client_gone";
    case UpstreamEnd::TimedOut: return "timeout";
    case UpstreamEnd::Failed: return "failed";
    case UpstreamEnd::Finished: break;
  }
  return success(o.status) ? "empty" : "upstream_error";
}

// A streamed call: reads the upstream's events on the upstream thread and
// writes the page's events to the reply stream.
class StreamRelay {
 public:
  StreamRelay(std::shared_ptr<ReplyStream> stream, int64_t userId, std::string feature, std::string role,
              std::string model)
      : stream_(std::move(stream)), userId_(userId), feature_(std::move(feature)), role_(std::move(role)),
        model_(std::move(model)) {}

  // Non-2xx bytes are not parsed, only kept up to kMaxErrorBody for upstreamErrorKind. For
  // example, with 4000 bytes kept and 500 arriving, 96 more are kept. 2xx bytes are copied into
  // unframed_ until the first event appears, then fed to the event reader. Returns false once the
  // relay has finished.
  bool data(long status, std::string_view bytes) {
    if (finished_) return false;
    if (!success(status)) {
      if (errorBody_.size() < kMaxErrorBody) errorBody_.append(bytes.substr(0, kMaxErrorBody - errorBody_.size()));
      return true;
    }
    if (!sawEvent_ && unframed_.size() < kMaxUnframed) unframed_.append(bytes.substr(0, kMaxUnframed - unframed_.size()));
    for (auto& event : reader_.feed(bytes)) {
      sawEvent_ = true;
      if (!take(event)) return false;
    }
    return true;
  }

  // A finished 2xx call first flushes the reader's last partial event. If no event ever came, it
  // tries the collected body as one whole answer. Any other end finishes at once. It writes an
  // error event unless the client cancelled, since nobody is left to read it.
  void done(const UpstreamOutcome& outcome) {
    if (finished_) return;
    if (outcome.end == UpstreamEnd::Finished && success(outcome.status)) {
      if (auto last = reader_.finish()) {
        sawEvent_ = true;
        if (!take(*last)) return;
      }
      if (!sawEvent_)  // an upstream that answered whole although asked to stream
        if (auto whole = readSingleAnswer(unframed_)) delta(whole->content, whole->reasoning);
      // take or delta may already have ended the call.
      if (!finished_) finish(outcome);
      return;
    }
    finished_ = true;
    if (outcome.end != UpstreamEnd::Cancelled) fail(upstreamFailure(outcome));
    logCall("stream", userId_, feature_, role_, model_, started_, outcomeName(outcome, false), outcome,
            upstreamErrorKind(errorBody_), content_.size());
  }

  // A comment line is written only after kStreamKeepAlive without any write.
  void tick() {
    if (finished_ || SteadyClock::now() - lastWrite_ < kStreamKeepAlive) return;
    write(": keep-alive\n\n");  // proxies keep a quiet stream open; the page ignores comments
  }

 private:
  // False once the call is over (its end written).
  bool take(const StreamEvent& event) {
    // An error chunk ends the stream with an error event and logs its kind. A done chunk ends it
    // through finish. Content otherwise passes through splitter_, and any reasoning it separates
    // out is joined to the chunk's own reasoning.
    const UpstreamChunk chunk = readStreamChunk(event);
    if (chunk.error) {
      finished_ = true;
      fail(apiError(502, "UPSTREAM_ERROR", "AI 服务生成中断，请重试"));
      UpstreamOutcome up;
      up.status = 200;
      logCall("stream", userId_, feature_, role_, model_, started_, "upstream_error", up, *chunk.error,
              content_.size());
      return false;
    }
    if (chunk.done) {
      UpstreamOutcome up;
      up.status = 200;
      finish(up);
      return false;
    }
    auto parts = splitter_.feed(chunk.content);
    delta(parts.content, chunk.reasoning + parts.reasoning);
    return true;
  }

  // Empty deltas are not written. Both parts are also collected, so the final done event can carry
  // the whole answer.
  void delta(const std::string& content, const std::string& reasoning) {
    if (content.empty() && reasoning.empty()) return;
    nlohmann::json d = nlohmann::json::object();
    if (!content.empty()) d["content"] = content;
    if (!reasoning.empty()) d["reasoningContent"] = reasoning;
    content_ += content;
    reasoning_ += reasoning;
    write(sseEvent("delta", d));
  }

  // The end of a good stream: `done` carries the whole answer, and never an
  // empty one that would wipe what the page has shown.
  void finish(const UpstreamOutcome& up) {
    // Text held back by the splitter is flushed first, so it counts toward the answered check.
    auto rest = splitter_.finish();
    delta(rest.content, rest.reasoning);
    finished_ = true;
    // An answer counts if either content or reasoning is non-blank. Otherwise the stream ends with
    // EMPTY_RESPONSE instead of done.
    const bool answered = !blank(content_) || !blank(reasoning_);
    if (!answered) {
      fail(apiError(502, "EMPTY_RESPONSE", "AI 返回内容为空，请重试"));
    } else {
      nlohmann::json d = nlohmann::json::object();
      if (!blank(content_)) d["content"] = content_;
      if (!blank(reasoning_)) d["reasoningContent"] = reasoning_;
      write(sseEvent("done", d));
      stream_->end();
    }
    logCall("stream", userId_, feature_, role_, model_, started_, outcomeName(up, answered), up, "",
            content_.size());
  }

  // Writes the error event and ends the reply stream.
  void fail(const ApiError& e) {
    write(sseEvent("error", errorEvent(e)));
    stream_->end();
  }

  // Each write restarts the keep-alive timer that tick checks.
  void write(std::string bytes) {
    lastWrite_ = SteadyClock::now();
    stream_->write(std::move(bytes));
  }

  std::shared_ptr<ReplyStream> stream_;
  int64_t userId_;
  std::string feature_, role_, model_;
  SteadyClock::time_point started_ = SteadyClock::now();
  SteadyClock::time_point lastWrite_ = SteadyClock::now();
  EventStreamReader reader_;
  ThinkSplitter splitter_;
  std::string content_, reasoning_;
  std::string errorBody_;
  std::string unframed_;  // the body while no event has come, in case it is one whole answer
  bool sawEvent_ = false;
  bool finished_ = false;
};

}  // namespace

// A timeout maps to 504. A finished call with status 429 maps to the busy message. Every other
// failure maps to 502 with the generic unavailable message.
ApiError upstreamFailure(const UpstreamOutcome& o) {
  if (o.end == UpstreamEnd::TimedOut) return apiError(504, "UPSTREAM_ERROR", "AI 服务响应超时，请稍后再试");
  if (o.end == UpstreamEnd::Finished && o.status == 429)
    return apiError(502, "UPSTREAM_ERROR", "AI 服务繁忙，请稍后再试");
  return apiError(502, "UPSTREAM_ERROR", kUnavailable);
}

// What admit passes to both reply paths: the user, the parsed request, the chosen upstream and the
// prepared call.
struct AiService::Admitted {
  int64_t userId = 0;
  ChatRequest request;
  UpstreamRecord upstream;
  UpstreamCall call;
};

AiService::AiService(AiRepository& repo, AuthRepository& auth, AccountService& accounts, ConfigService& config,
                     const Settings& settings)
    : repo_(repo), auth_(auth), accounts_(accounts), config_(config), settings_(settings) {}

// The document is parsed again only when the current text differs from the last one seen, under
// configMu_. A text that does not parse yields a non-object value, so later checks find no
// maintenance and no known feature. The caller gets a copy.
nlohmann::json AiService::remoteConfig() {
  auto text = config_.current();
  std::lock_guard lock(configMu_);
  if (text != configText_) {
    configDoc_ = nlohmann::json::parse(*text, nullptr, false);
    configText_ = std::move(text);
  }
  return configDoc_;
}

// The checks run in order and stop at the first refusal, so a refused request never reaches the
// rate counter. A request that fails only in step 7 has still been counted.
Result<AiService::Admitted> AiService::admit(const RequestContext& ctx, bool stream) {
  // 1. Signed in. A revoked session keeps its own code: the page signs out everywhere on it.
  auto session = accounts_.authenticate(ctx);
  if (!session) {
    ApiError e = session.error();
    // Every auth error except session_revoked becomes AUTH_REQUIRED. A request with no bearer
    // token also gets the sign-in message.
    if (e.code != "session_revoked") {
      e.code = "AUTH_REQUIRED";
      if (ctx.bearer.empty()) e.error = "请先登录后再使用 AI 功能";
    }
    return e;
  }
  const int64_t userId = session->user.id;
  // 2. The account is not disabled.
  if (repo_.userDisabled(userId)) return apiError(403, "USER_DISABLED", "账号已被禁用，请联系客服");
  // 3. No maintenance.
  const nlohmann::json config = remoteConfig();
  // A blank maintenance message falls back to the generic one.
  if (config.is_object() && config.value("/maintenance/enabled"_json_pointer, false)) {
    std::string message = config.value("/maintenance/message"_json_pointer, std::string());
    return apiError(503, "MAINTENANCE", blank(message) ? "系统维护中，请稍后再试" : message);
  }
  // 4. The feature's switch is on; a feature the service does not know is not offered.
  const ChatTarget target = chatTarget(ctx.body);
  // The feature name becomes part of a JSON pointer, so names holding "/" or "~" are refused
  // rather than read as other paths. A feature counts as known only if /features holds its entry.
  // A missing enabled field counts as on.
  const nlohmann::json::json_pointer switchPath("/features/" + target.feature);
  const bool known = target.feature.rfind("ai.", 0) == 0 && target.feature.find('/') == std::string::npos &&
                     target.feature.find('~') == std::string::npos && config.is_object() && config.contains(switchPath);
  if (!known) return apiError(403, "FEATURE_DISABLED", "该功能暂未开放");
  if (!config.value(switchPath / "enabled", true)) return apiError(403, "FEATURE_DISABLED", "该功能已被管理员关闭");
  // 5. An upstream is configured for it, and its key can be read.
  auto upstream = repo_.upstreamFor(target.feature, target.modelRole);
  if (!upstream) return apiError(503, "AI_NOT_CONFIGURED", kNotConfigured);
  auto key = readUpstreamKey(*upstream);
  if (!key) {
    log::warn("ai_key_unreadable", {{"feature", upstream->feature},
                                    {"role", upstream->role},
                                    {"source", keySourceName(upstream->keySource)}});
    return apiError(503, "AI_NOT_CONFIGURED", kNotConfigured);
  }
  // 6. The user's rate, counted in the database so every instance shares it.
  const int64_t now = nowMs();
  const RateRule& rule = settings_.aiPerUser;
  // The counter is keyed by user id over a window of windowSeconds × 1000 ms.
  const auto counter = auth_.hitCounter(rateBucket("ai.user", std::to_string(userId)), now, rule.windowSeconds * 1000);
  if (const auto d = decideAfterHit(rule, counter, now); !d.allowed) {
    ApiError e = apiError(429, "RATE_LIMIT", "操作过于频繁，请稍后再试");
    e.retryAfter = d.retryAfterSeconds;
    return e;
  }
  // 7. The request itself.
  auto request = parseChatRequest(ctx.body, upstream->maxTokens);
  if (!request) return request.error();

  Admitted a;
  a.userId = userId;
  // baseUrl is stored without a trailing "/", so joining gives a single slash.
  a.call.url = upstream->baseUrl + "/chat/completions";
  a.call.key = std::move(*key);
  a.call.body = serializeJson(upstreamBody(*request, upstream->model, stream));
  a.call.stream = stream;
  a.call.idleLimit = std::chrono::seconds(settings_.aiUpstreamIdleSeconds);
  a.call.totalLimit = std::chrono::seconds(settings_.aiUpstreamMaxSeconds);
  a.request = std::move(*request);
  a.upstream = std::move(*upstream);
  return a;
}

Result<DeferredReply> AiService::chat(const RequestContext& ctx) {
  auto admitted = admit(ctx, false);
  if (!admitted) return admitted.error();
  auto a = std::make_shared<Admitted>(std::move(*admitted));
  // The upstream call starts only when the deferred reply runs. Body and Admitted are shared by
  // the handlers.
  return DeferredReply{[this, a](std::shared_ptr<PendingReply> pending) {
    struct Body {
      std::string text;
      SteadyClock::time_point started = SteadyClock::now();
    };
    auto body = std::make_shared<Body>();
    UpstreamHandlers h;
    // A chunk that would push the body past its cap is dropped whole. For 2xx bodies
    // (kMaxUpstreamBody) the handler returns false. Error bodies return true, and only the first
    // kMaxErrorBody bytes are kept for the error kind.
    h.data = [body](long status, std::string_view bytes) {
      const size_t cap = success(status) ? kMaxUpstreamBody : kMaxErrorBody;
      if (body->text.size() + bytes.size() > cap) return success(status) ? false : true;
      body->text.append(bytes);
      return true;
    };
    // A finished 2xx call with readable, non-blank content gives 200. Readable but blank content
    // gives EMPTY_RESPONSE. An unreadable 2xx answer gives UPSTREAM_ERROR logged as
    // unreadable_answer. Every other end is mapped by upstreamFailure.
    h.done = [a, body, pending](const UpstreamOutcome& o) {
      std::optional<UpstreamAnswer> answer;
      std::string errorKind;
      Reply reply;
      if (o.end == UpstreamEnd::Finished && success(o.status)) answer = readSingleAnswer(body->text);
      else if (o.end == UpstreamEnd::Finished) errorKind = upstreamErrorKind(body->text);
      if (answer && !blank(answer->content)) {
        nlohmann::json out = {{"content", answer->content}};
        if (!blank(answer->reasoning)) out["reasoningContent"] = trim(answer->reasoning);
        reply = Reply::ok(std::move(out));
      } else if (answer) {
        reply = Reply::fail(apiError(502, "EMPTY_RESPONSE", "AI 返回内容为空，请重试"));
      } else if (o.end == UpstreamEnd::Finished && success(o.status)) {
        reply = Reply::fail(apiError(502, "UPSTREAM_ERROR", kUnavailable));
        errorKind = "unreadable_answer";
      } else {
        reply = Reply::fail(upstreamFailure(o));
      }
      const bool answered = reply.status == 200;
      logCall("single", a->userId, a->request.feature, a->request.modelRole, a->upstream.model, body->started,
              outcomeName(o, answered), o, errorKind, answered ? answer->content.size() : 0);
      // A cancelled call completes nothing, because the client is already gone.
      if (o.end != UpstreamEnd::Cancelled) pending->complete(std::move(reply));
    };
    const auto id = upstream_.start(std::move(a->call), std::move(h));
    // A client that leaves cancels the upstream call by its id.
    pending->onGone([this, id] { upstream_.cancel(id); });
  }};
}

Result<StreamReply> AiService::chatStream(const RequestContext& ctx) {
  auto admitted = admit(ctx, true);
  if (!admitted) return admitted.error();
  auto a = std::make_shared<Admitted>(std::move(*admitted));
  StreamReply reply;
  reply.headers.emplace_back("X-Accel-Buffering", "no");  // a proxy in front passes events on at once
  reply.start = [this, a](std::shared_ptr<ReplyStream> stream) {
    // The relay is shared by the three handlers and lives as long as any of them.
    auto relay = std::make_shared<StreamRelay>(stream, a->userId, a->request.feature, a->request.modelRole,
                                               a->upstream.model);
    UpstreamHandlers h;
    h.data = [relay](long status, std::string_view bytes) { return relay->data(status, bytes); };
    h.done = [relay](const UpstreamOutcome& o) { relay->done(o); };
    h.tick = [relay] { relay->tick(); };
    const auto id = upstream_.start(std::move(a->call), std::move(h));
    // Every stop cancels the upstream call. A server shutdown first writes an error event, so the
    // page can tell a restart from a failure.
    stream->onStop([this, id, stream](StreamStop why) {
      if (why == StreamStop::ServerStopping)
        stream->write(sseEvent("error", errorEvent(apiError(503, "SERVER_ERROR", "服务正在重启，请稍后重试"))));
      upstream_.cancel(id);
    });
  };
  return reply;
}

}  // namespace vellam
