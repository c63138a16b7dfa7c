#pragma once
// The route table every domain registers into, independent of the HTTP engine.
// A pattern is a path whose `{name}` segments match any one non-empty segment
// and reach the handler as RequestContext::pathParams. POST and PUT bodies are
// parsed as a JSON object before the handler runs (a 400 when they are not).
// Handlers may block (they reach the database): the engine runs them on its
// worker pool, never on the threads that move bytes.
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "http/deferred_reply.hpp"
#include "http/reply.hpp"
#include "http/reply_stream.hpp"
#include "http/request_context.hpp"

namespace vellam {

enum class Method { Get, Post, Put, Delete };
std::string_view methodName(Method method);

using Handler = std::function<Reply(const RequestContext&)>;
// A streaming route checks the request, then answers with an error or a stream.
using StreamHandler = std::function<Result<StreamReply>(const RequestContext&)>;
// A deferred route checks the request, then answers with an error or a reply given later.
using DeferredHandler = std::function<Result<DeferredReply>(const RequestContext&)>;

// Answers without blocking when it can (a document held in memory), or gives nothing.
using MemoryHandler = std::function<std::optional<Reply>(const RequestContext&)>;

struct RouteOptions {
  size_t maxBodyBytes = 0;  // 0: the service's default limit (settings.maxBodyBytes)
  // Tried first, on the engine's own thread; the route's handler runs on the pool when it gives nothing.
  MemoryHandler fromMemory;
};

struct Route {
  Method method;
  std::string pattern;
  Handler handler;       // set for plain routes
  StreamHandler stream;  // set for streaming routes
  DeferredHandler deferred;  // set for routes that answer later
  RouteOptions options;
};

// Where a request leads: its route and path parameters, or the 404/405 reply.
struct RouteMatch {
  const Route* route = nullptr;
  std::map<std::string, std::string> params;
  Reply miss;
};

using Outcome = std::variant<Reply, StreamReply, DeferredReply>;

class Router {
 public:
  void add(Method method, std::string pattern, Handler handler, RouteOptions options = {});
  void addStream(Method method, std::string pattern, StreamHandler handler, RouteOptions options = {});
  void addDeferred(Method method, std::string pattern, DeferredHandler handler, RouteOptions options = {});

  // The route for `method` and `path` (HEAD counts as GET). No route gives 404,
  // or 405 with an Allow header when the path has other methods.
  RouteMatch match(std::string_view method, std::string_view path) const;
  // Runs a matched route (match.route is set) on the request body.
  Outcome run(RouteMatch match, std::string_view body, RequestContext ctx) const;
  // The route's answer from memory, when it has one (see RouteOptions::fromMemory).
  std::optional<Reply> answerFromMemory(const RouteMatch& match, const RequestContext& ctx) const;

  // match and run for plain routes; streaming and deferred routes need an engine and answer 500 here.
  Reply dispatch(std::string_view method, std::string_view path, std::string_view body,
                 RequestContext ctx) const;

 private:
  std::vector<Route> routes_;
};

}  // namespace vellam
