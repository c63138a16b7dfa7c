#include "ai/ai_routes.hpp"

namespace vellam {

void registerAiRoutes(Router& router, AiService& ai) {
  RouteOptions options;
  options.maxBodyBytes = kAiBodyLimit;  // a knowledge pack and the conversation around it
  router.addDeferred(Method::Post, "/api/v1/client/ai/chat",
                     [&ai](const RequestContext& ctx) { return ai.chat(ctx); }, options);
  router.addStream(Method::Post, "/api/v1/client/ai/chat/stream",
                   [&ai](const RequestContext& ctx) { return ai.chatStream(ctx); }, options);
}

}  // namespace vellam
