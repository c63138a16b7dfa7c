#pragma once
// The route table every domain registers into, independent of the HTTP engine.
// A pattern is a path whose `{name}` segments match any one non-empty segment
// and reach the handler as RequestContext::pathParams. POST and PUT bodies are
// parsed as a JSON object before the handler runs (a 400 when they are not).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "http/reply.hpp"
#include "http/request_context.hpp"

namespace vellam {

enum class Method { Get, Post, Put, Delete };
std::string_view methodName(Method method);

using Handler = std::function<Reply(const RequestContext&)>;

struct Route {
  Method method;
  std::string pattern;
  Handler handler;
};

class Router {
 public:
  void add(Method method, std::string pattern, Handler handler);

  // Runs the route for `method` and `path` (HEAD counts as GET). No route
  // answers 404, or 405 with an Allow header when the path has other methods.
  Reply dispatch(std::string_view method, std::string_view path, std::string_view body,
                 RequestContext ctx) const;

 private:
  std::vector<Route> routes_;
};

}  // namespace vellam
