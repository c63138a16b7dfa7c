/*
 * Adds the admin command "session revoke 账号": it normalises the account, finds the user, ends all
 * of their live sessions with reason admin, and prints how many ended.
 */
#include "auth/auth_admin.hpp"

#include "auth/validation.hpp"
#include "common/time.hpp"

namespace vellam {

void registerAuthAdmin(AdminCommands& admin, AuthRepository& repo) {
  admin.add("session", "  session revoke 账号\n", [&repo](const AdminWords& w, AdminIo& io) {
    if (w.pos.size() != 3 || w.sub() != "revoke") return kAdminUsage;
    const auto user = repo.findUserByAccount(normaliseAccount(w.pos[2]));
    if (!user) {
      io.err << "找不到账号：" << w.pos[2] << "\n";
      return kAdminRefused;
    }
    io.out << "已使 " << repo.revokeSessions(user->id, "admin", nowMs()) << " 个会话失效\n";
    return kAdminDone;
  });
}

}  // namespace vellam
