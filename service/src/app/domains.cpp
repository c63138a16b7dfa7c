/*
 * Wires the domains together: it builds each service from the shared repositories and settings,
 * registers every domain's HTTP routes and admin groups, and runs the purge of expired data. The
 * services are built in member order, so the code service exists before the account service that
 * takes it, and the account service exists before the services that are handed it. A mailer is
 * made only when SMTP is configured.
 */
#include "app/domains.hpp"

#include "ai/ai_admin.hpp"
#include "ai/ai_routes.hpp"
#include "auth/auth_admin.hpp"
#include "auth/auth_routes.hpp"
#include "auth/crypto.hpp"
#include "common/log.hpp"
#include "common/time.hpp"
#include "config/config_admin.hpp"
#include "config/config_routes.hpp"
#include "quotes/quote_admin.hpp"
#include "quotes/quote_routes.hpp"
#include "stats/stats_routes.hpp"
#include "stats/writing_day.hpp"
#include "sync/sync_admin.hpp"
#include "sync/sync_routes.hpp"
#include "user/user_routes.hpp"

namespace vellam {
namespace {

// Null when SMTP is not configured, so the code service is then built without a mailer.
std::unique_ptr<Mailer> mailerFor(const Settings& settings) {
  if (!settings.smtp.configured()) return nullptr;
  return std::make_unique<SmtpMailer>(settings.smtp);
}

// Without a configured secret the process draws a fresh random key at each start, so codes issued
// before a restart no longer verify after it.
std::string codeKeyFor(const Settings& settings) {
  if (!settings.codeSecret.empty()) return settings.codeSecret;
  log::warn("code_secret_missing", {{"effect", "verification codes do not survive a restart"}});
  return crypto::randomKey();
}

}  // namespace

void registerAdminGroups(AdminCommands& admin, Repositories& repos) {
  registerConfigAdmin(admin, repos.config);
  registerQuoteAdmin(admin, repos.quotes);
  registerAuthAdmin(admin, repos.auth);
  registerSyncAdmin(admin, repos.sync, repos.user, repos.auth);
  registerAiAdmin(admin, repos.ai, repos.auth);
  // Accepts exactly "housekeeping run" and nothing else. It runs the same purge the instances run,
  // at the current time.
  admin.add("housekeeping", "  housekeeping run        （立即清理过期数据并删除缓冲期已满的注销账号）\n",
            [&repos](const AdminWords& w, AdminIo& io) {
              if (w.pos.size() != 2 || w.sub() != "run") return kAdminUsage;
              purgeExpired(repos, nowMs());
              io.out << "已完成清理\n";
              return kAdminDone;
            });
}

void purgeExpired(Repositories& repos, int64_t now) {
  constexpr int64_t kDayMs = 24LL * 3600 * 1000;
  repos.auth.purgeExpired(now);
  repos.user.purgeGrants(now);
  // Each purged account id is logged on its own line.
  for (const int64_t id : repos.user.purgeDeleted(now)) log::info("account_purged", {{"user", id}});
  // Statistics are cut by writing-day key: purgeBefore gets the key of the day kStatsKeepDays days
  // before now.
  repos.stats.purgeBefore(writingDayKey(now - kStatsKeepDays * kDayMs));
}

// Members are initialised in declaration order, which this list follows. The config lambda reads
// accounts_ only when channels are asked for, not while it is being built.
Services::Services(Repositories& repos, const Settings& settings)
    : codes_(repos.auth, settings, mailerFor(settings), codeKeyFor(settings)),
      accounts_(repos.auth, settings, codes_),
      config_(repos.config, [this] { return accounts_.channels(); }),
      quotes_(repos.quotes),
      sync_(repos.sync, accounts_, settings),
      stats_(repos.stats, accounts_),
      users_(repos.user, repos.auth, accounts_, codes_, settings),
      ai_(repos.ai, repos.auth, accounts_, config_, settings) {}

void Services::registerRoutes(Router& router) {
  registerConfigRoutes(router, config_);
  registerQuoteRoutes(router, quotes_);
  registerAuthRoutes(router, accounts_);
  registerSyncRoutes(router, sync_);
  registerStatsRoutes(router, stats_);
  registerUserRoutes(router, users_);
  registerAiRoutes(router, ai_);
}

}  // namespace vellam
