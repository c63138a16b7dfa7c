#pragma once
// The user center's requests: profile and avatar, binding an address, the
// security actions and the verification that guards them, devices, review
// notices and account deletion. A verification is a grant stored for the
// session that gave it, so the guarded action is checked by the service on
// whichever instance it lands, never by trusting the page.
#include <cstdint>
#include <string>

#include "auth/account_service.hpp"
#include "auth/auth_repository.hpp"
#include "auth/code_service.hpp"
#include "http/reply.hpp"
#include "http/request_context.hpp"
#include "user/user_repository.hpp"

namespace vellam {

inline constexpr size_t kMaxAvatarBytes = 200 * 1024;

class UserService {
 public:
  UserService(UserRepository& repo, AuthRepository& auth, AccountService& accounts, CodeService& codes,
              const Settings& settings)
      : repo_(repo), auth_(auth), accounts_(accounts), codes_(codes), settings_(settings) {}

  Reply updateProfile(const RequestContext& ctx);
  Reply bind(const RequestContext& ctx);

  // Codes for the security actions, each to the address its purpose names.
  Reply sendSecurityCode(const RequestContext& ctx, const std::string& purpose);
  Reply sendNewAddressCode(const RequestContext& ctx, CodeChannel channel);
  Reply verify(const RequestContext& ctx);
  Reply changeUsername(const RequestContext& ctx);
  Reply changeEmail(const RequestContext& ctx);
  Reply changePhone(const RequestContext& ctx);
  Reply changePassword(const RequestContext& ctx);

  Reply devices(const RequestContext& ctx);
  Reply removeDevice(const RequestContext& ctx);
  Reply notices(const RequestContext& ctx);

  Reply sendDeletionCode(const RequestContext& ctx);
  Reply requestDeletion(const RequestContext& ctx);
  Reply cancelDeletion(const RequestContext& ctx);

 private:
  // The proof for `purpose`: a grant of this session, else the code given now.
  std::optional<ApiError> proven(const SessionRecord& s, const std::string& purpose, const std::string& target,
                                 const std::string& code);
  Reply sendCode(const RequestContext& ctx, CodeChannel channel, const std::string& target, const std::string& purpose);
  Reply freshUser(int64_t userId, nlohmann::json extra = nlohmann::json::object());

  UserRepository& repo_;
  AuthRepository& auth_;
  AccountService& accounts_;
  CodeService& codes_;
  const Settings& settings_;
};

}  // namespace vellam
