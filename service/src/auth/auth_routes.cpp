/*
 * Binds each account endpoint under /api/v1/user/ to one AccountService method. The e-mail and SMS
 * send routes share sendCode and differ only in the CodeChannel they pass. The lambdas capture the
 * service by reference, so it must outlive the router.
 */
#include "auth/auth_routes.hpp"

namespace vellam {

void registerAuthRoutes(Router& router, AccountService& accounts) {
  auto& a = accounts;
  router.add(Method::Post, "/api/v1/user/login/password", [&a](const RequestContext& c) { return a.passwordLogin(c); });
  router.add(Method::Post, "/api/v1/user/login", [&a](const RequestContext& c) { return a.codeLogin(c); });
  router.add(Method::Post, "/api/v1/user/register", [&a](const RequestContext& c) { return a.registerUser(c); });
  router.add(Method::Post, "/api/v1/user/email/send",
             [&a](const RequestContext& c) { return a.sendCode(c, CodeChannel::Email); });
  router.add(Method::Post, "/api/v1/user/sms/send",
             [&a](const RequestContext& c) { return a.sendCode(c, CodeChannel::Phone); });
  router.add(Method::Post, "/api/v1/user/password-reset/lookup", [&a](const RequestContext& c) { return a.resetLookup(c); });
  router.add(Method::Post, "/api/v1/user/password-reset/confirm",
             [&a](const RequestContext& c) { return a.resetConfirm(c); });
  // The only handler that ignores the request; it wraps the result of channels in Reply::ok
  // itself, while every other handler returns the service's own reply.
  router.add(Method::Get, "/api/v1/user/auth/channels", [&a](const RequestContext&) { return Reply::ok(a.channels()); });
  router.add(Method::Get, "/api/v1/user/me", [&a](const RequestContext& c) { return a.me(c); });
  router.add(Method::Put, "/api/v1/user/security/question",
             [&a](const RequestContext& c) { return a.setSecurityQuestion(c); });
}

}  // namespace vellam
