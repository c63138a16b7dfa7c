#include "ai/upstream_client.hpp"

#include <curl/curl.h>

#include <algorithm>

namespace vellam {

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
  curl_easy_getinfo(job->easy, CURLINFO_RESPONSE_CODE, &status);
  if (job->handlers.data && !job->handlers.data(status, std::string_view(ptr, size * n))) return 0;
  return size * n;
}

}  // namespace

UpstreamClient::UpstreamClient() : multi_(curl_multi_init()) {
  thread_ = std::thread([this] { loop(); });
}

UpstreamClient::~UpstreamClient() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  curl_multi_wakeup(static_cast<CURLM*>(multi_));
  thread_.join();
  curl_multi_cleanup(static_cast<CURLM*>(multi_));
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
    ++running_;
  }
  curl_multi_wakeup(static_cast<CURLM*>(multi_));
  return id;
}

void UpstreamClient::cancel(Id id) {
  {
    std::lock_guard lock(mu_);
    cancels_.push_back(id);
  }
  curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

size_t UpstreamClient::running() const {
  std::lock_guard lock(mu_);
  return running_;
}

void UpstreamClient::startJob(std::unique_ptr<Job> job) {
  CURL* easy = curl_easy_init();
  if (!easy) return finishJob(job.get(), {UpstreamEnd::Failed, 0, "curl_easy_init failed"});
  job->easy = easy;
  job->headers = curl_slist_append(job->headers, "Content-Type: application/json");
  job->headers = curl_slist_append(job->headers, job->call.stream ? "Accept: text/event-stream"
                                                                   : "Accept: application/json");
  job->headers = curl_slist_append(job->headers, "Expect:");
  if (!job->call.key.empty())
    job->headers = curl_slist_append(job->headers, ("Authorization: Bearer " + job->call.key).c_str());
  curl_easy_setopt(easy, CURLOPT_URL, job->call.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);  // a redirect would carry the key elsewhere
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, job->headers);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, job->call.body.c_str());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(job->call.body.size()));
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onData);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, job.get());
  curl_easy_setopt(easy, CURLOPT_PRIVATE, job.get());
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, job->error);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 15L);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT, static_cast<long>(job->call.totalLimit.count()));
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(job->call.idleLimit.count()));
  curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  if (curl_multi_add_handle(static_cast<CURLM*>(multi_), easy) != CURLM_OK)
    return finishJob(job.get(), {UpstreamEnd::Failed, 0, "curl_multi_add_handle failed"});
  jobs_.push_back(std::move(job));
}

void UpstreamClient::finishJob(Job* job, UpstreamOutcome outcome) {
  if (job->easy) curl_multi_remove_handle(static_cast<CURLM*>(multi_), job->easy);
  if (job->handlers.done) job->handlers.done(outcome);
  {
    std::lock_guard lock(mu_);
    --running_;
  }
  const auto it = std::find_if(jobs_.begin(), jobs_.end(), [job](const auto& j) { return j.get() == job; });
  if (it != jobs_.end()) jobs_.erase(it);
}

void UpstreamClient::loop() {
  auto* multi = static_cast<CURLM*>(multi_);
  auto lastTick = std::chrono::steady_clock::now();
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
    for (auto& job : incoming) startJob(std::move(job));
    if (stopping) {
      while (!jobs_.empty()) finishJob(jobs_.back().get(), {UpstreamEnd::Cancelled, 0, {}});
      return;
    }
    for (const Id id : cancels) {
      const auto it = std::find_if(jobs_.begin(), jobs_.end(), [id](const auto& j) { return j->id == id; });
      if (it != jobs_.end()) finishJob(it->get(), {UpstreamEnd::Cancelled, 0, {}});
    }

    int active = 0;
    curl_multi_perform(multi, &active);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      Job* job = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&job));
      UpstreamOutcome outcome;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &outcome.status);
      const CURLcode code = msg->data.result;
      if (code == CURLE_OPERATION_TIMEDOUT) outcome.end = UpstreamEnd::TimedOut;
      else if (code != CURLE_OK) outcome.end = UpstreamEnd::Failed;
      if (code != CURLE_OK) outcome.failure = job->error[0] ? job->error : curl_easy_strerror(code);
      finishJob(job, std::move(outcome));
    }

    const auto now = std::chrono::steady_clock::now();
    if (now - lastTick >= std::chrono::seconds(1)) {
      lastTick = now;
      for (size_t i = 0; i < jobs_.size(); ++i)
        if (jobs_[i]->handlers.tick) jobs_[i]->handlers.tick();
    }
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
}

}  // namespace vellam
