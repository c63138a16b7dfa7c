#include "app/domains.hpp"

#include "auth/auth_admin.hpp"
#include "auth/auth_routes.hpp"
#include "auth/crypto.hpp"
#include "common/log.hpp"
#include "config/config_admin.hpp"
#include "config/config_routes.hpp"
#include "quotes/quote_admin.hpp"
#include "quotes/quote_routes.hpp"

namespace vellam {
namespace {

std::unique_ptr<Mailer> mailerFor(const Settings& settings) {
  if (!settings.smtp.configured()) return nullptr;
  return std::make_unique<SmtpMailer>(settings.smtp);
}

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
}

void purgeExpired(Repositories& repos, int64_t now) { repos.auth.purgeExpired(now); }

Services::Services(Repositories& repos, const Settings& settings)
    : codes_(repos.auth, settings, mailerFor(settings), codeKeyFor(settings)),
      accounts_(repos.auth, settings, codes_),
      config_(repos.config, [this] { return accounts_.channels(); }),
      quotes_(repos.quotes) {}

void Services::registerRoutes(Router& router) {
  registerConfigRoutes(router, config_);
  registerQuoteRoutes(router, quotes_);
  registerAuthRoutes(router, accounts_);
}

}  // namespace vellam
