#include "http/server.h"

#include <httplib.h>

#include <chrono>
#include <regex>

#include "http/cors.h"
#include "http/json_body.h"
#include "util/log.h"

namespace vellam {
namespace {

using Handler = std::function<Reply(const RequestContext&)>;
using Clock = std::chrono::steady_clock;

constexpr const char* kJson = "application/json; charset=utf-8";
constexpr const char* kMethods[] = {"GET", "POST", "PUT", "DELETE", "PATCH"};

// Per-request notes for the log line, kept on the thread that serves the request.
struct RequestNote {
  Clock::time_point start{};
  std::string code;
};
thread_local RequestNote note;

std::string headerValue(const httplib::Request& req, const char* name, size_t maxBytes) {
  std::string v = req.get_header_value(name);
  if (v.size() > maxBytes) v.resize(maxBytes);
  for (char& c : v)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return v;
}

void send(httplib::Response& res, const Reply& reply) {
  res.status = reply.status;
  if (reply.body.contains("code") && reply.status >= 400) note.code = reply.body["code"].get<std::string>();
  if (reply.status == 429 && reply.body.contains("retry_after"))
    res.set_header("Retry-After", std::to_string(reply.body["retry_after"].get<int64_t>()));
  res.set_content(reply.body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), kJson);
}

}  // namespace

struct HttpServer::Impl {
  const Settings& settings;
  Services services;
  CorsPolicy cors;
  httplib::Server server;
  std::vector<std::pair<std::string, std::regex>> routes;  // method, path pattern

  Impl(const Settings& s, Services sv) : settings(s), services(sv), cors(s.corsOrigins) {}

  std::string clientIp(const httplib::Request& req) const {
    if (settings.trustForwardedFor) {
      std::string fwd = req.get_header_value("X-Forwarded-For");
      if (!fwd.empty()) return trim(fwd.substr(0, fwd.find(',')));
    }
    return req.remote_addr;
  }

  RequestContext context(const httplib::Request& req) const {
    RequestContext ctx;
    ctx.device.key = trim(headerValue(req, "X-Device-Id", 128));
    const std::string channel = headerValue(req, "X-App-Channel", 16);
    ctx.device.channel = channel == "desktop" ? "desktop" : "web";
    ctx.device.userAgent = headerValue(req, "User-Agent", 512);
    ctx.device.ip = clientIp(req);
    const std::string auth = req.get_header_value("Authorization");
    if (auth.size() > 7 && auth.compare(0, 7, "Bearer ") == 0) ctx.bearer = trim(auth.substr(7, 256));
    for (const auto& [k, v] : req.params) ctx.query.emplace(k, v);
    return ctx;
  }

  void applyCors(const httplib::Request& req, httplib::Response& res) const {
    if (res.has_header("Access-Control-Allow-Origin")) return;
    for (auto& [k, v] : cors.replyHeaders(req.get_header_value("Origin"))) res.set_header(k, v);
  }

  void route(const std::string& method, const std::string& path, Handler handler, bool readsBody) {
    routes.emplace_back(method, std::regex(path));
    auto wrapped = [this, handler = std::move(handler), readsBody](const httplib::Request& req, httplib::Response& res) {
      RequestContext ctx = context(req);
      if (readsBody) {
        auto body = parseJsonObject(req.body);
        if (!body) return send(res, Reply::fail(body.error()));
        ctx.body = std::move(*body);
      }
      send(res, handler(ctx));
    };
    if (method == "GET") server.Get(path, wrapped);
    else if (method == "POST") server.Post(path, wrapped);
    else if (method == "PUT") server.Put(path, wrapped);
    else if (method == "DELETE") server.Delete(path, wrapped);
  }

  // Paths that exist under another method answer 405 with Allow; others 404.
  void fallbacks() {
    auto unmatched = [this](const httplib::Request& req, httplib::Response& res) {
      std::string allow;
      for (const auto& [method, pattern] : routes)
        if (std::regex_match(req.path, pattern) && allow.find(method) == std::string::npos)
          allow += (allow.empty() ? "" : ", ") + method;
      const int status = allow.empty() ? 404 : 405;
      if (status == 405) res.set_header("Allow", allow + ", OPTIONS");
      send(res, Reply::fail(frameworkError(status, settings.maxBodyBytes)));
    };
    server.Get(".*", unmatched);
    server.Post(".*", unmatched);
    server.Put(".*", unmatched);
    server.Delete(".*", unmatched);
    server.Patch(".*", unmatched);
  }

  void registerRoutes() {
    auto& acc = services.accounts;
    route("GET", "/api/v1/client/config", [this](const RequestContext&) { return services.config.get(); }, false);
    route("GET", "/api/v1/client/retreat-quotes/random",
          [this](const RequestContext& c) { return services.quotes.random(c); }, false);
    route("POST", "/api/v1/user/login/password", [&acc](const RequestContext& c) { return acc.passwordLogin(c); }, true);
    route("POST", "/api/v1/user/login", [&acc](const RequestContext& c) { return acc.codeLogin(c); }, true);
    route("POST", "/api/v1/user/register", [&acc](const RequestContext& c) { return acc.registerUser(c); }, true);
    route("POST", "/api/v1/user/email/send",
          [&acc](const RequestContext& c) { return acc.sendCode(c, CodeChannel::Email); }, true);
    route("POST", "/api/v1/user/sms/send",
          [&acc](const RequestContext& c) { return acc.sendCode(c, CodeChannel::Phone); }, true);
    route("POST", "/api/v1/user/password-reset/lookup", [&acc](const RequestContext& c) { return acc.resetLookup(c); }, true);
    route("POST", "/api/v1/user/password-reset/confirm", [&acc](const RequestContext& c) { return acc.resetConfirm(c); }, true);
    route("GET", "/api/v1/user/auth/channels", [&acc](const RequestContext&) { return Reply::ok(acc.channels()); }, false);
    route("GET", "/api/v1/user/me", [&acc](const RequestContext& c) { return acc.me(c); }, false);
    route("PUT", "/api/v1/user/security/question", [&acc](const RequestContext& c) { return acc.setSecurityQuestion(c); }, true);
    fallbacks();
  }

  void configure() {
    server.set_payload_max_length(settings.maxBodyBytes);
    server.set_tcp_nodelay(true);  // headers and body go out in separate writes
    server.set_keep_alive_max_count(1000);
    server.new_task_queue = [n = settings.threads] { return new httplib::ThreadPool(static_cast<size_t>(n)); };
    server.set_default_headers({{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}});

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

    registerRoutes();
  }
};

HttpServer::HttpServer(const Settings& settings, Services services)
    : impl_(std::make_unique<Impl>(settings, services)) {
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
