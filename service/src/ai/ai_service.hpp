#pragma once
// The AI relay: the page's chat requests, checked by the service's own gates
// in a fixed order (signed in, account not disabled, no maintenance, feature
// switched on, upstream configured, per-user rate, request valid), then
// relayed to the OpenAI-compatible upstream, answered whole or streamed as
// `delta`, `done` and `error` events. No worker waits on an upstream: the
// calls run on the UpstreamClient's thread, and a client that leaves cancels
// its upstream call.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "ai/ai_repository.hpp"
#include "ai/chat_request.hpp"
#include "ai/upstream_client.hpp"
#include "auth/account_service.hpp"
#include "auth/auth_repository.hpp"
#include "common/settings.hpp"
#include "config/config_service.hpp"
#include "http/deferred_reply.hpp"
#include "http/reply_stream.hpp"
#include "http/request_context.hpp"

namespace vellam {

inline constexpr size_t kAiBodyLimit = 2 * 1024 * 1024;
inline constexpr auto kStreamKeepAlive = std::chrono::seconds(15);

// The user-facing error of an upstream that failed, by what happened.
ApiError upstreamFailure(const UpstreamOutcome& outcome);

class AiService {
 public:
  AiService(AiRepository& repo, AuthRepository& auth, AccountService& accounts, ConfigService& config,
            const Settings& settings);

  Result<DeferredReply> chat(const RequestContext& ctx);
  Result<StreamReply> chatStream(const RequestContext& ctx);

  // Upstream calls in flight (for shutdown and the benchmark's checks).
  size_t running() const { return upstream_.running(); }

 private:
  struct Admitted;
  Result<Admitted> admit(const RequestContext& ctx, bool stream);
  nlohmann::json remoteConfig();

  AiRepository& repo_;
  AuthRepository& auth_;
  AccountService& accounts_;
  ConfigService& config_;
  const Settings& settings_;
  std::mutex configMu_;
  std::shared_ptr<const std::string> configText_;
  nlohmann::json configDoc_;
  UpstreamClient upstream_;  // last: its thread stops first, while the rest still stands
};

}  // namespace vellam
