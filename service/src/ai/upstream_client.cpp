/*
 * Runs upstream HTTP calls on one background thread that drives a libcurl multi handle with epoll.
 * start and cancel only queue work under mu_ and write to the eventfd. loop drains those queues,
 * builds easy handles in startJob, passes ready sockets and libcurl's timer back to libcurl, and
 * ends transfers through finishJob, which calls done and drops the Job. running_ counts a call
 * from start until finishJob.
 */
#include "ai/upstream_client.hpp"

#include <curl/curl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <stdexcept>

namespace vellam {

// Owns the easy handle and the header list, and its destructor frees both, so erasing a Job
// releases its transfer. error is libcurl's error buffer and has to live as long as the handle.
struct UpstreamClient::Job {
  Id id = 0;
  UpstreamCall call;
  UpstreamHandlers handlers;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  char error[CURL_ERROR_SIZE] = {};

  ~Job() {
    if (easy) curl_easy_cleanup(easy);
    if (headers) curl_slist_free_all(headers);
  }
};

namespace {

size_t onData(char* ptr, size_t size, size_t n, void* user) {
  auto* job = static_cast<UpstreamClient::Job*>(user);
  long status = 0;
  // The status is read on every chunk so the data handler can tell an error reply's body from a
  // success body.
  curl_easy_getinfo(job->easy, CURLINFO_RESPONSE_CODE, &status);
  // Returning 0 instead of size*n makes libcurl abort with a write error, which the loop reports
  // as Failed.
  if (job->handlers.data && !job->handlers.data(status, std::string_view(ptr, size * n))) return 0;
  return size * n;
}

// libcurl tells which sockets it waits on and for how long; the loop waits on
// them with epoll and hands over only the sockets that are ready, so a wake-up
// costs the transfers it concerns, not one look at every open transfer.
int onSocket(CURL*, curl_socket_t s, int what, void* user, void*) {
  const int poller = *static_cast<int*>(user);
  if (what == CURL_POLL_REMOVE) {
    epoll_ctl(poller, EPOLL_CTL_DEL, s, nullptr);
    return 0;
  }
  epoll_event ev{};
  ev.events = (what & CURL_POLL_IN ? EPOLLIN : 0u) | (what & CURL_POLL_OUT ? EPOLLOUT : 0u);
  ev.data.fd = s;
  // Modify is tried first and add only when epoll does not know the socket (ENOENT), so repeated
  // calls for one socket don't fail.
  if (epoll_ctl(poller, EPOLL_CTL_MOD, s, &ev) != 0 && errno == ENOENT) epoll_ctl(poller, EPOLL_CTL_ADD, s, &ev);
  return 0;
}

int onTimer(CURLM*, long timeoutMs, void* user) {
  auto* deadline = static_cast<std::optional<std::chrono::steady_clock::time_point>*>(user);
  // A negative timeout means libcurl wants no timer. Otherwise loop folds the absolute deadline
  // into its wait; this only runs inside libcurl calls on the loop thread, so no lock is needed.
  if (timeoutMs < 0) deadline->reset();
  else *deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  return 0;
}

}  // namespace

UpstreamClient::UpstreamClient()
    : multi_(curl_multi_init()), poller_(epoll_create1(EPOLL_CLOEXEC)), wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (!multi_ || poller_ < 0 || wake_ < 0) throw std::runtime_error("cannot set up the AI upstream client");
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = wake_;
  epoll_ctl(poller_, EPOLL_CTL_ADD, wake_, &ev);
  auto* multi = static_cast<CURLM*>(multi_);
  curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, onSocket);
  // Both pointers are members, so they stay valid as long as the multi handle.
  curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, &poller_);
  curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, onTimer);
  curl_multi_setopt(multi, CURLMOPT_TIMERDATA, &timerDeadline_);
  // The thread starts last, after everything it touches is set up.
  thread_ = std::thread([this] { loop(); });
}

void UpstreamClient::wake() {
  const uint64_t one = 1;
  // Several writes before a read collapse into one readiness. That is enough because loop drains
  // the whole queues each round.
  [[maybe_unused]] const auto n = ::write(wake_, &one, sizeof one);
}

UpstreamClient::~UpstreamClient() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  wake();
  // The thread is joined before curl_multi_cleanup. By then the loop has finished every job as
  // Cancelled.
  thread_.join();
  curl_multi_cleanup(static_cast<CURLM*>(multi_));
  ::close(poller_);
  ::close(wake_);
}

UpstreamClient::Id UpstreamClient::start(UpstreamCall call, UpstreamHandlers handlers) {
  auto job = std::make_unique<Job>();
  job->call = std::move(call);
  job->handlers = std::move(handlers);
  Id id;
  {
    std::lock_guard lock(mu_);
    id = job->id = nextId_++;
    incoming_.push_back(std::move(job));
    // The count rises at queue time, so running() includes calls not yet started.
    ++running_;
  }
  wake();
  return id;
}

void UpstreamClient::cancel(Id id) {
  {
    std::lock_guard lock(mu_);
    // The loop starts that round's incoming calls before matching cancels, so a cancel right after
    // start still finds its job.
    cancels_.push_back(id);
  }
  wake();
}

size_t UpstreamClient::running() const {
  std::lock_guard lock(mu_);
  return running_;
}

void UpstreamClient::startJob(std::unique_ptr<Job> job) {
  CURL* easy = curl_easy_init();
  // A job that never gets a handle still runs done, and running_ falls. It is not in jobs_, so the
  // erase finds nothing.
  if (!easy) return finishJob(job.get(), {UpstreamEnd::Failed, 0, "curl_easy_init failed"});
  job->easy = easy;
  job->headers = curl_slist_append(job->headers, "Content-Type: application/json");
  job->headers = curl_slist_append(job->headers, job->call.stream ? "Accept: text/event-stream"
                                                                   : "Accept: application/json");
  // An empty Expect header stops libcurl waiting for 100-continue before sending the body.
  job->headers = curl_slist_append(job->headers, "Expect:");
  if (!job->call.key.empty())
    job->headers = curl_slist_append(job->headers, ("Authorization: Bearer " + job->call.key).c_str());
  curl_easy_setopt(easy, CURLOPT_URL, job->call.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);  // a redirect would carry the key elsewhere
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, job->headers);
  // libcurl does not copy POSTFIELDS, and the Job owns the body for as long as the handle exists.
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, job->call.body.c_str());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(job->call.body.size()));
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onData);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, job.get());
  // This lets loop map a finished easy handle back to its Job.
  curl_easy_setopt(easy, CURLOPT_PRIVATE, job.get());
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, job->error);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 15L);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT, static_cast<long>(job->call.totalLimit.count()));
  // A rate under 1 byte/s for idleLimit seconds aborts the transfer as a timeout.
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(job->call.idleLimit.count()));
  curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  if (curl_multi_add_handle(static_cast<CURLM*>(multi_), easy) != CURLM_OK)
    return finishJob(job.get(), {UpstreamEnd::Failed, 0, "curl_multi_add_handle failed"});
  jobs_.push_back(std::move(job));
}

void UpstreamClient::finishJob(Job* job, UpstreamOutcome outcome) {
  // The handle is removed before done, so no more data callbacks come. The Job and handle are
  // freed by the erase below, so job is dead afterwards.
  if (job->easy) curl_multi_remove_handle(static_cast<CURLM*>(multi_), job->easy);
  // done runs without mu_ held, so it may call start or cancel.
  if (job->handlers.done) job->handlers.done(outcome);
  {
    std::lock_guard lock(mu_);
    --running_;
  }
  const auto it = std::find_if(jobs_.begin(), jobs_.end(), [job](const auto& j) { return j.get() == job; });
  if (it != jobs_.end()) jobs_.erase(it);
}

void UpstreamClient::loop() {
  using Clock = std::chrono::steady_clock;
  auto* multi = static_cast<CURLM*>(multi_);
  auto lastTick = Clock::now();
  std::array<epoll_event, 256> ready{};
  int running = 0;
  for (;;) {
    std::deque<std::unique_ptr<Job>> incoming;
    std::vector<Id> cancels;
    bool stopping;
    {
      std::lock_guard lock(mu_);
      incoming.swap(incoming_);
      cancels.swap(cancels_);
      stopping = stopping_;
    }
    // Calls queued before stopping are still started and then cancelled, so each of them gets its
    // done.
    for (auto& job : incoming) startJob(std::move(job));
    if (stopping) {
      while (!jobs_.empty()) finishJob(jobs_.back().get(), {UpstreamEnd::Cancelled, 0, {}});
      return;
    }
    for (const Id id : cancels) {
      const auto it = std::find_if(jobs_.begin(), jobs_.end(), [id](const auto& j) { return j->id == id; });
      if (it != jobs_.end()) finishJob(it->get(), {UpstreamEnd::Cancelled, 0, {}});
    }

    // Wait for a ready socket, libcurl's next timeout, a new call or the next tick.
    auto now = Clock::now();
    // The wait is capped at one second after the last tick, so ticks continue with idle sockets.
    // ceil turns a 0.4 ms remainder into 1 ms rather than a busy zero wait.
    auto until = lastTick + std::chrono::seconds(1);
    if (timerDeadline_ && *timerDeadline_ < until) until = *timerDeadline_;
    const auto waitMs = std::max<int64_t>(
        0, std::chrono::ceil<std::chrono::milliseconds>(until - now).count());
    const int n = epoll_wait(poller_, ready.data(), static_cast<int>(ready.size()), static_cast<int>(waitMs));
    for (int i = 0; i < n; ++i) {
      const int fd = ready[static_cast<size_t>(i)].data.fd;
      if (fd == wake_) {
        uint64_t count;
        // Reading resets the eventfd counter so the next wait blocks again; the queued work is
        // taken at the top of the next round.
        [[maybe_unused]] const auto r = ::read(wake_, &count, sizeof count);
        continue;
      }
      const uint32_t ev = ready[static_cast<size_t>(i)].events;
      const int mask = (ev & EPOLLIN ? CURL_CSELECT_IN : 0) | (ev & EPOLLOUT ? CURL_CSELECT_OUT : 0) |
                       (ev & (EPOLLERR | EPOLLHUP) ? CURL_CSELECT_ERR : 0);
      curl_multi_socket_action(multi, fd, mask, &running);
    }
    if (timerDeadline_ && *timerDeadline_ <= Clock::now()) {
      // The deadline is cleared before the call, because libcurl may set a new one through onTimer
      // during it.
      timerDeadline_.reset();
      curl_multi_socket_action(multi, CURL_SOCKET_TIMEOUT, 0, &running);
    }

    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      Job* job = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&job));
      UpstreamOutcome outcome;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &outcome.status);
      const CURLcode code = msg->data.result;
      // Connect, total and low-speed timeouts all end as TimedOut. A completed transfer stays
      // Finished even with an HTTP error status, which is left to status.
      if (code == CURLE_OPERATION_TIMEDOUT) outcome.end = UpstreamEnd::TimedOut;
      else if (code != CURLE_OK) outcome.end = UpstreamEnd::Failed;
      if (code != CURLE_OK) outcome.failure = job->error[0] ? job->error : curl_easy_strerror(code);
      finishJob(job, std::move(outcome));
    }

    now = Clock::now();
    if (now - lastTick >= std::chrono::seconds(1)) {
      lastTick = now;
      for (size_t i = 0; i < jobs_.size(); ++i)
        if (jobs_[i]->handlers.tick) jobs_[i]->handlers.tick();
    }
  }
}

}  // namespace vellam
