#pragma once
// A plain reply given later, from any thread, without holding a worker: a
// route that waits minutes on another service (the AI upstream) checks the
// request on the worker, then hands a PendingReply to its producer and
// returns. The engine keeps watching the connection meanwhile, so a client
// that leaves is noticed at once and the producer can stop its own work.
#include <functional>
#include <memory>

#include "http/reply.hpp"

namespace vellam {

class PendingReply {
 public:
  virtual ~PendingReply() = default;
  // Sends the reply; only the first call counts, later ones (and calls after the client left) do nothing.
  virtual void complete(Reply reply) = 0;
  // Runs once when the client leaves (or the server gives up on it) before the reply; at once when it has.
  virtual void onGone(std::function<void()> callback) = 0;
};

struct DeferredReply {
  std::function<void(std::shared_ptr<PendingReply>)> start;
};

}  // namespace vellam
