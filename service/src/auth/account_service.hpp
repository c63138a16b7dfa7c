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
  // The signed-in session of a request, or the 401 that ends it.
  Result<SessionRecord> authenticate(const RequestContext& ctx);

  static nlohmann::json userJson(const UserRecord& u);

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
