#pragma once
// Admin groups of the AI relay: `ai upstream` (the upstream per feature and
// model role; its key is read from a file or the service's environment, never
// given on the command line) and `user disable|enable`.
#include "admin/admin_commands.hpp"
#include "ai/ai_repository.hpp"
#include "auth/auth_repository.hpp"

namespace vellam {

void registerAiAdmin(AdminCommands& admin, AiRepository& repo, AuthRepository& auth);

}  // namespace vellam
