#pragma once
// The composition root: every domain's repository, logic, routes and admin
// groups meet here, and nowhere else. A new domain is one folder (its
// repository, its logic, its register…Routes and register…Admin functions)
// plus its member and registration lines in this file.
#include <cstdint>

#include "admin/admin_commands.hpp"
#include "ai/ai_repository.hpp"
#include "ai/ai_service.hpp"
#include "auth/account_service.hpp"
#include "auth/auth_repository.hpp"
#include "auth/code_service.hpp"
#include "common/settings.hpp"
#include "config/config_repository.hpp"
#include "config/config_service.hpp"
#include "db/database.hpp"
#include "http/router.hpp"
#include "quotes/quote_repository.hpp"
#include "quotes/quote_service.hpp"
#include "stats/stats_repository.hpp"
#include "stats/stats_service.hpp"
#include "sync/sync_repository.hpp"
#include "sync/sync_service.hpp"
#include "user/user_repository.hpp"
#include "user/user_service.hpp"

namespace vellam {

// What every domain stores, over one connection pool. Enough for the admin command.
struct Repositories {
  explicit Repositories(db::Pool& pool)
      : auth(pool), config(pool), quotes(pool), sync(pool), stats(pool), user(pool), ai(pool) {}

  AuthRepository auth;
  ConfigRepository config;
  QuoteRepository quotes;
  SyncRepository sync;
  StatsRepository stats;
  UserRepository user;
  AiRepository ai;
};

// The admin groups of every domain, in the order the help text lists them.
void registerAdminGroups(AdminCommands& admin, Repositories& repos);

// Drops what the domains keep only for a while, and deletes the accounts whose
// deletion grace has run out; run periodically by every instance (each step is
// one statement, so instances running it together do no harm).
void purgeExpired(Repositories& repos, int64_t now);

// The serving side of every domain.
class Services {
 public:
  Services(Repositories& repos, const Settings& settings);

  void registerRoutes(Router& router);

 private:
  CodeService codes_;
  AccountService accounts_;
  ConfigService config_;
  QuoteService quotes_;
  SyncService sync_;
  StatsService stats_;
  UserService users_;
  AiService ai_;  // last: its upstream calls end before the rest goes
};

}  // namespace vellam
