/*
 * Binds each user-center path and HTTP method to one UserService handler; the lambdas hold the
 * service by reference, so it must outlive the router. The security actions share one prefix, and
 * their send-code routes fix the purpose string that a later verify or change call must match.
 */
#include "user/user_routes.hpp"

namespace vellam {

void registerUserRoutes(Router& router, UserService& users) {
  // The profile route's body limit of twice kMaxAvatarBytes leaves room for base64's four-to-three
  // growth of the largest allowed avatar plus the JSON around it.
  auto& u = users;
  using C = const RequestContext&;
  // A JPEG avatar of at most 200 KB arrives as base64 inside JSON.
  router.add(Method::Put, "/api/v1/user/profile", [&u](C c) { return u.updateProfile(c); },
             {.maxBodyBytes = kMaxAvatarBytes * 2, .fromMemory = {}});
  router.add(Method::Post, "/api/v1/user/bind", [&u](C c) { return u.bind(c); });

  const std::string sec = "/api/v1/user/security";
  // These purpose strings must equal the ones UserService accepts in verify and the change
  // handlers; a code issued under any other string would never verify.
  router.add(Method::Post, sec + "/verify-code", [&u](C c) { return u.sendSecurityCode(c, "security_verify"); });
  router.add(Method::Post, sec + "/password/set-code", [&u](C c) { return u.sendSecurityCode(c, "set_password"); });
  router.add(Method::Post, sec + "/email/old-code", [&u](C c) { return u.sendSecurityCode(c, "change_email_old"); });
  router.add(Method::Post, sec + "/phone/old-code", [&u](C c) { return u.sendSecurityCode(c, "change_phone_old"); });
  router.add(Method::Post, sec + "/email/new-code", [&u](C c) { return u.sendNewAddressCode(c, CodeChannel::Email); });
  router.add(Method::Post, sec + "/phone/new-code", [&u](C c) { return u.sendNewAddressCode(c, CodeChannel::Phone); });
  router.add(Method::Post, sec + "/verify", [&u](C c) { return u.verify(c); });
  router.add(Method::Put, sec + "/username", [&u](C c) { return u.changeUsername(c); });
  router.add(Method::Put, sec + "/email", [&u](C c) { return u.changeEmail(c); });
  router.add(Method::Put, sec + "/phone", [&u](C c) { return u.changePhone(c); });
  router.add(Method::Put, sec + "/password", [&u](C c) { return u.changePassword(c); });

  router.add(Method::Get, "/api/v1/user/devices", [&u](C c) { return u.devices(c); });
  // The {id} segment reaches removeDevice through pathParams.
  router.add(Method::Delete, "/api/v1/user/devices/{id}", [&u](C c) { return u.removeDevice(c); });
  router.add(Method::Get, "/api/v1/user/moderation-notifications", [&u](C c) { return u.notices(c); });

  const std::string del = "/api/v1/user/account/deletion";
  router.add(Method::Post, del + "/send-code", [&u](C c) { return u.sendDeletionCode(c); });
  router.add(Method::Post, del + "/request", [&u](C c) { return u.requestDeletion(c); });
  router.add(Method::Post, del + "/cancel", [&u](C c) { return u.cancelDeletion(c); });
}

}  // namespace vellam
