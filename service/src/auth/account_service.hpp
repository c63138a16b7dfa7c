#pragma once
// Accounts and sessions: registration, password and code sign-in, code sending,
// password reset by security question, sign-in channels and the current user.
// Each operation takes a request and answers with a reply (errors included).
#include <optional>
#include <string>

#include "auth/auth_repository.hpp"
#include "auth/code_service.hpp"
#include "common/settings.hpp"
#include "http/reply.hpp"
#include "http/request_context.hpp"

namespace vellam {

// An account asked to be deleted stays for this long, and can be restored by signing in.
inline constexpr int64_t kDeletionGraceDays = 7;

// True when both moments fall into one calendar month in China (UTC+8).
bool sameMonthInChina(int64_t aMs, int64_t bMs);

class AccountService {
 public:
  AccountService(AuthRepository& repo, const Settings& settings, CodeService& codes);

  Reply passwordLogin(const RequestContext& ctx);
  Reply codeLogin(const RequestContext& ctx);
  Reply registerUser(const RequestContext& ctx);
  Reply sendCode(const RequestContext& ctx, CodeChannel channel);
  Reply resetLookup(const RequestContext& ctx);
  Reply resetConfirm(const RequestContext& ctx);
  Reply setSecurityQuestion(const RequestContext& ctx);
  Reply me(const RequestContext& ctx);

  // The channel settings shared with the remote configuration's `auth`.
  nlohmann::json channels() const;
  // The signed-in session of a request, or the 401 that ends it. Read from the
  // database every time, so a session ended on any instance ends here at once.
  Result<SessionRecord> authenticate(const RequestContext& ctx);
  // The same, with a lookup that reads a domain's extra columns alongside.
  Result<SessionRecord> authenticate(const RequestContext& ctx, const SessionLookup& lookup);

  static nlohmann::json userJson(const UserRecord& u);
  // userJson with the avatar, which the user row does not carry.
  nlohmann::json userWithAvatar(UserRecord u);

  // Checks a signed-in user's password against the per-account failure limit
  // (429 once exceeded, 403 for a wrong password). A user without one gets a 400.
  std::optional<ApiError> checkPassword(const UserRecord& user, const std::string& password);

 private:
  Reply establishSession(const UserRecord& user, const RequestContext& ctx);
  std::optional<ApiError> throttleAddress(const std::string& scope, const RateRule& rule, const std::string& ip);
  std::optional<ApiError> reserveAttempt(const std::string& scope, const RateRule& rule, const std::string& id);
  bool verifyOrWaste(const std::optional<std::string>& hash, const std::string& secret);

  AuthRepository& repo_;
  const Settings& settings_;
  CodeService& codes_;
  std::string decoyHash_;  // verified against when there is no account, so timing reveals nothing
};

}  // namespace vellam
