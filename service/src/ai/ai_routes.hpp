#pragma once
// POST /api/v1/client/ai/chat (one answer) and /api/v1/client/ai/chat/stream (events).
#include "ai/ai_service.hpp"
#include "http/router.hpp"

namespace vellam {

void registerAiRoutes(Router& router, AiService& ai);

}  // namespace vellam
