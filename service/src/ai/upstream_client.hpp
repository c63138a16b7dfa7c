#pragma once
// Calls to the AI upstream over libcurl's multi interface, all on one thread
// of their own: hundreds of long transfers cost that thread sockets and
// buffers, never a worker. Callbacks run on that thread; cancel() may be
// called from any thread and the transfer's done callback then reports it.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vellam {

struct UpstreamCall {
  std::string url;
  std::string key;  // sent as a bearer token when not empty; never logged
  std::string body;
  bool stream = false;
  std::chrono::seconds idleLimit{120};  // no byte for this long ends the transfer
  std::chrono::seconds totalLimit{900};
};

enum class UpstreamEnd { Finished, TimedOut, Failed, Cancelled };

struct UpstreamOutcome {
  UpstreamEnd end = UpstreamEnd::Finished;
  long status = 0;  // the upstream's HTTP status, 0 when none arrived
  std::string failure;  // libcurl's reason for TimedOut and Failed
};

struct UpstreamHandlers {
  // Body bytes as they arrive, with the status of the reply they belong to;
  // false ends the transfer (its done callback then reports Failed).
  std::function<bool(long status, std::string_view bytes)> data;
  // Once, at the end, whatever the end.
  std::function<void(const UpstreamOutcome&)> done;
  // About once a second while the transfer runs (keep-alive comments, pacing).
  std::function<void()> tick;
};

class UpstreamClient {
 public:
  UpstreamClient();
  ~UpstreamClient();  // cancels what still runs (their done callbacks run) and joins the thread
  UpstreamClient(const UpstreamClient&) = delete;
  UpstreamClient& operator=(const UpstreamClient&) = delete;

  using Id = uint64_t;
  struct Job;
  Id start(UpstreamCall call, UpstreamHandlers handlers);
  void cancel(Id id);
  size_t running() const;

 private:
  void loop();
  void wake();
  void startJob(std::unique_ptr<Job> job);
  void finishJob(Job* job, UpstreamOutcome outcome);

  void* multi_;
  int poller_;  // epoll over the sockets libcurl names, and wake_
  int wake_;    // an eventfd: new calls, cancels, stopping
  std::optional<std::chrono::steady_clock::time_point> timerDeadline_;  // libcurl's next timeout
  std::thread thread_;
  mutable std::mutex mu_;
  std::deque<std::unique_ptr<Job>> incoming_;
  std::vector<Id> cancels_;
  bool stopping_ = false;
  Id nextId_ = 1;
  size_t running_ = 0;
  std::vector<std::unique_ptr<Job>> jobs_;  // loop thread only
};

}  // namespace vellam
