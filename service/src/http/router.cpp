/*
 * Matches requests to registered routes and runs them. match walks the routes in registration
 * order, so the first fitting pattern with the right method wins, and it collects the methods of
 * other fitting routes for a 405. run parses POST and PUT bodies, attaches the path parameters and
 * calls whichever handler kind the route holds. answerFromMemory lets the engine try a
 * non-blocking answer first, and dispatch chains match and run for plain routes.
 */
#include "http/router.hpp"

#include <optional>

#include "http/json_body.hpp"

namespace vellam {
namespace {

using Params = std::map<std::string, std::string>;

// The path parameters when `path` fits `pattern`.
std::optional<Params> fit(std::string_view pattern, std::string_view path) {
  Params params;
  // Both strings are consumed one '/'-led segment at a time, and find starts at 1 to skip the
  // segment's own slash. For "/users/{id}" against "/users/42", "/users" equals itself, then
  // "/{id}" takes "/42" and records id = "42".
  while (!pattern.empty() && !path.empty()) {
    const size_t patternEnd = pattern.find('/', 1);
    const size_t pathEnd = path.find('/', 1);
    const std::string_view want = pattern.substr(0, patternEnd);
    const std::string_view got = path.substr(0, pathEnd);
    // A placeholder needs a name of at least one character (size > 3), and a segment that is just
    // "/" (size < 2) does not fill it.
    if (want.size() > 3 && want.substr(0, 2) == "/{" && want.back() == '}') {
      if (got.size() < 2) return std::nullopt;
      params.emplace(want.substr(2, want.size() - 3), got.substr(1));
    } else if (want != got) {
      return std::nullopt;
    }
    pattern.remove_prefix(want.size());
    path.remove_prefix(got.size());
  }
  // Leftover on either side is a miss, as with "/users" against "/users/42", so "/users/" does not
  // match "/users".
  if (!pattern.empty() || !path.empty()) return std::nullopt;
  return params;
}

// GET and DELETE handlers keep the default empty body object.
bool readsJsonBody(Method method) { return method == Method::Post || method == Method::Put; }

}  // namespace

std::string_view methodName(Method method) {
  switch (method) {
    case Method::Get: return "GET";
    case Method::Post: return "POST";
    case Method::Put: return "PUT";
    case Method::Delete: return "DELETE";
  }
  // Falls back to an empty name for a value outside the four enumerators.
  return "";
}

void Router::add(Method method, std::string pattern, Handler handler, RouteOptions options) {
  routes_.push_back(Route{method, std::move(pattern), std::move(handler), {}, {}, options});
}

void Router::addStream(Method method, std::string pattern, StreamHandler handler, RouteOptions options) {
  routes_.push_back(Route{method, std::move(pattern), {}, std::move(handler), {}, options});
}

void Router::addDeferred(Method method, std::string pattern, DeferredHandler handler, RouteOptions options) {
  routes_.push_back(Route{method, std::move(pattern), {}, {}, std::move(handler), options});
}

RouteMatch Router::match(std::string_view method, std::string_view path) const {
  // HEAD is served by the GET route; the engine drops the body when writing.
  if (method == "HEAD") method = "GET";
  std::string allow;
  for (const auto& route : routes_) {
    auto params = fit(route.pattern, path);
    if (!params) continue;
    const std::string_view name = methodName(route.method);
    if (name != method) {
      // Each other method is listed once, in registration order, for example "GET, DELETE".
      if (allow.find(name) == std::string::npos) allow += (allow.empty() ? "" : ", ") + std::string(name);
      continue;
    }
    return RouteMatch{&route, std::move(*params), {}};
  }
  RouteMatch miss;
  if (allow.empty()) {
    // 0 is passed as the body limit because only the 413 hint uses it.
    miss.miss = Reply::fail(frameworkError(404, 0));
  } else {
    miss.miss = Reply::fail(frameworkError(405, 0));
    // OPTIONS is appended because the engine answers preflight requests itself.
    miss.miss.headers.emplace_back("Allow", allow + ", OPTIONS");
  }
  return miss;
}

Outcome Router::run(RouteMatch match, std::string_view body, RequestContext ctx) const {
  const Route& route = *match.route;
  if (readsJsonBody(route.method)) {
    auto parsed = parseJsonObject(body);
    // A body that is not a JSON object ends the request with parseJsonObject's 400 before any
    // handler runs.
    if (!parsed) return Reply::fail(parsed.error());
    ctx.body = std::move(*parsed);
  }
  ctx.pathParams = std::move(match.params);
  // A route made by add, addStream or addDeferred sets just one of the three handlers, tried here
  // in this order.
  if (route.handler) return route.handler(ctx);
  if (route.deferred) {
    auto later = route.deferred(ctx);
    if (!later) return Reply::fail(later.error());
    return std::move(*later);
  }
  auto stream = route.stream(ctx);
  if (!stream) return Reply::fail(stream.error());
  return std::move(*stream);
}

std::optional<Reply> Router::answerFromMemory(const RouteMatch& match, const RequestContext& ctx) const {
  const auto& fromMemory = match.route->options.fromMemory;
  if (!fromMemory) return std::nullopt;
  // A copy is made so the caller's context keeps its own pathParams, while the memory handler
  // still sees the route's parameters.
  RequestContext withParams = ctx;
  withParams.pathParams = match.params;
  return fromMemory(withParams);
}

Reply Router::dispatch(std::string_view method, std::string_view path, std::string_view body,
                       RequestContext ctx) const {
  auto found = match(method, path);
  if (!found.route) return std::move(found.miss);
  auto outcome = run(std::move(found), body, std::move(ctx));
  if (auto* reply = std::get_if<Reply>(&outcome)) return std::move(*reply);
  // Stream and deferred outcomes need an engine connection to answer, so here they become a 500.
  return Reply::fail(frameworkError(500, 0));
}

}  // namespace vellam
