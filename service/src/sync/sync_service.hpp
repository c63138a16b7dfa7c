#pragma once
// Cloud sync: whole projects per user with a version each. A write names the
// version it read; a stale one is a 409, and a write without a version (a
// device that never synced this project) succeeds only when it creates the
// project or carries exactly the content the cloud holds. Decisions rest on
// the database alone, so any number of service instances can serve one user.
#include <cstdint>
#include <string>

#include "auth/account_service.hpp"
#include "common/settings.hpp"
#include "http/reply.hpp"
#include "http/request_context.hpp"
#include "sync/sync_repository.hpp"

namespace vellam {

inline constexpr size_t kMaxProjectBytes = 64u << 20;  // a long book with its story bible
inline constexpr size_t kMaxPrefsBytes = 256u << 10;

class SyncService {
 public:
  SyncService(SyncRepository& repo, AccountService& accounts, const Settings& settings)
      : repo_(repo), accounts_(accounts), settings_(settings) {}

  Reply status(const RequestContext& ctx);
  Reply prefs(const RequestContext& ctx);
  Reply savePrefs(const RequestContext& ctx);
  Reply list(const RequestContext& ctx);
  Reply reviewOverview(const RequestContext& ctx);
  Reply get(const RequestContext& ctx);
  Reply put(const RequestContext& ctx);
  Reply remove(const RequestContext& ctx);

 private:
  Result<SessionRecord> signedIn(const RequestContext& ctx);

  SyncRepository& repo_;
  AccountService& accounts_;
  const Settings& settings_;
};

}  // namespace vellam
