#include "http/server.hpp"

#include <httplib.h>

#include <chrono>

#include "common/log.hpp"
#include "http/cors.hpp"

namespace vellam {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kJson = "application/json; charset=utf-8";

// Per-request notes for the log line, kept on the thread that serves the request.
struct RequestNote {
  Clock::time_point start{};
  std::string code;
};
thread_local RequestNote note;

void send(httplib::Response& res, const Reply& reply) {
  res.status = reply.status;
  if (reply.body.contains("code") && reply.status >= 400) note.code = reply.body["code"].get<std::string>();
  if (reply.status == 429 && reply.body.contains("retry_after"))
    res.set_header("Retry-After", std::to_string(reply.body["retry_after"].get<int64_t>()));
  for (const auto& [name, value] : reply.headers) res.set_header(name, value);
  res.set_content(reply.body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), kJson);
}

}  // namespace

struct HttpServer::Impl {
  const Settings& settings;
  const Router& router;
  CorsPolicy cors;
  httplib::Server server;

  Impl(const Settings& s, const Router& r) : settings(s), router(r), cors(s.corsOrigins) {}

  void applyCors(const httplib::Request& req, httplib::Response& res) const {
    if (res.has_header("Access-Control-Allow-Origin")) return;
    for (auto& [k, v] : cors.replyHeaders(req.get_header_value("Origin"))) res.set_header(k, v);
  }

  void dispatch(const httplib::Request& req, httplib::Response& res) const {
    RequestContext ctx = readRequestContext(
        [&req](const char* name) { return req.get_header_value(name); }, req.remote_addr,
        settings.trustForwardedFor);
    for (const auto& [k, v] : req.params) ctx.query.emplace(k, v);
    send(res, router.dispatch(req.method, req.path, req.body, std::move(ctx)));
  }

  void configure() {
    server.set_payload_max_length(settings.maxBodyBytes);
    server.set_tcp_nodelay(true);  // headers and body go out in separate writes
    server.set_keep_alive_max_count(1000);
    server.new_task_queue = [n = settings.threads] { return new httplib::ThreadPool(static_cast<size_t>(n)); };
    server.set_default_headers({{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}});

    // Every request goes through the router, which answers unknown paths and methods itself.
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { dispatch(req, res); };
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Delete(".*", handler);
    server.Patch(".*", handler);
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      note = RequestNote{Clock::now(), {}};
      const std::string origin = req.get_header_value("Origin");
      applyCors(req, res);
      if (req.method != "OPTIONS") return httplib::Server::HandlerResponse::Unhandled;
      if (!origin.empty() && !cors.allows(origin)) {
        send(res, Reply::fail(apiError(403, "origin_not_allowed", "不允许的跨域来源")));
        return httplib::Server::HandlerResponse::Handled;
      }
      for (auto& [k, v] : CorsPolicy::preflightHeaders()) res.set_header(k, v);
      res.status = 204;
      return httplib::Server::HandlerResponse::Handled;
    });

    // Replies the framework makes itself (bad request, oversized body, ...) get the envelope too.
    server.set_error_handler(httplib::Server::HandlerWithResponse(
        [this](const httplib::Request& req, httplib::Response& res) {
          applyCors(req, res);
          if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
          send(res, Reply::fail(frameworkError(res.status, settings.maxBodyBytes)));
          return httplib::Server::HandlerResponse::Handled;
        }));

    server.set_exception_handler([this](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
      std::string what = "unknown";
      try {
        if (ep) std::rethrow_exception(ep);
      } catch (const std::exception& e) {
        what = e.what();
      } catch (...) {
      }
      log::error("handler_failed", {{"method", req.method}, {"path", req.path}, {"reason", what}});
      res.headers.erase("EXCEPTION_WHAT");
      applyCors(req, res);
      send(res, Reply::fail(frameworkError(500, settings.maxBodyBytes)));
    });

    server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
      nlohmann::json line = {{"method", req.method}, {"path", req.path}, {"status", res.status},
                             {"ip", req.remote_addr}};
      if (note.start != Clock::time_point{})
        line["ms"] = std::chrono::duration<double, std::milli>(Clock::now() - note.start).count();
      if (!note.code.empty()) line["code"] = note.code;
      note = RequestNote{};
      log::info("request", std::move(line));
    });
  }
};

HttpServer::HttpServer(const Settings& settings, const Router& router)
    : impl_(std::make_unique<Impl>(settings, router)) {
  impl_->configure();
}

HttpServer::~HttpServer() = default;

int HttpServer::bind() {
  auto& s = impl_->settings;
  if (s.port == 0) return impl_->server.bind_to_any_port(s.host);
  return impl_->server.bind_to_port(s.host, s.port) ? s.port : -1;
}

void HttpServer::run() { impl_->server.listen_after_bind(); }
void HttpServer::stop() { impl_->server.stop(); }

}  // namespace vellam
