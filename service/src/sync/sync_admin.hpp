#pragma once
#include "admin/admin_commands.hpp"
#include "auth/auth_repository.hpp"
#include "sync/sync_repository.hpp"
#include "user/user_repository.hpp"

namespace vellam {

// `review project 账号 UID pending|approve|reject-text|reject-cover [--note 说明]`:
// the outcome of a human review of a cloud project, which the owner sees in
// the review overview and as a notice.
void registerSyncAdmin(AdminCommands& admin, SyncRepository& sync, UserRepository& users, AuthRepository& auth);

}  // namespace vellam
