/*
 * Turns account requests into replies: sign-in by password or code, registration, code sending,
 * reset by security question, setting the question, and the current user. Most entry points parse
 * the body, then throttle the address, then reserve an attempt on the account, and only then check
 * the secret. Success goes through establishSession, which writes the device and session rows and
 * answers with the token and freshly read user JSON. authenticate is the shared gate for signed-in
 * calls, and it writes a session's last-seen time at most once a minute. Rate counters live in the
 * repository, so every instance draws on the same counts.
 */
#include "auth/account_service.hpp"

#include <algorithm>
#include <chrono>

#include "auth/crypto.hpp"
#include "auth/rate_limiter.hpp"
#include "common/log.hpp"
#include "common/time.hpp"

namespace vellam {
namespace {

constexpr int64_t kTouchIntervalMs = 60 * 1000;
constexpr const char* kConflictMessage = "已在其他电脑登入，原设备将被退出";

// Builds a 429 whose message ends with the wait and also carries it in retryAfter; for example, a
// what of "尝试过于频繁" with 30 gives "尝试过于频繁，请 30 秒后再试".
ApiError throttled(std::string code, const std::string& what, int64_t retryAfter) {
  ApiError e = apiError(429, std::move(code), what + "，请 " + std::to_string(retryAfter) + " 秒后再试");
  e.retryAfter = retryAfter;
  return e;
}

// Used when hashing a new secret fails; it answers with a retryable 503 instead of a client error.
ApiError hashFailure() { return apiError(503, "busy", "服务繁忙，请稍后再试"); }

// An absent value becomes JSON null, so the key is always present in the output.
nlohmann::json optJson(const std::optional<std::string>& s) {
  return s ? nlohmann::json(*s) : nlohmann::json(nullptr);
}

}  // namespace

// Shifts each instant by eight hours, takes the UTC calendar date of the result, and compares
// year*12+month. An instant at 16:00 UTC on a month's last day therefore already counts for the
// next month.
bool sameMonthInChina(int64_t aMs, int64_t bMs) {
  using namespace std::chrono;
  constexpr int64_t kOffset = 8LL * 3600 * 1000;
  const auto month = [](int64_t ms) {
    const year_month_day d{floor<days>(sys_time<milliseconds>(milliseconds(ms + kOffset)))};
    return int(d.year()) * 12 + int(unsigned(d.month()));
  };
  return month(aMs) == month(bMs);
}

AccountService::AccountService(AuthRepository& repo, const Settings& settings, CodeService& codes)
    : repo_(repo), settings_(settings), codes_(codes) {
  // A hash of a random key that is never kept. If hashing fails, the decoy stays empty.
  decoyHash_ = crypto::hashSecret(crypto::randomKey()).value_or("");
}

nlohmann::json AccountService::userJson(const UserRecord& u) {
  nlohmann::json j = {
      {"id", std::to_string(u.id)},
      {"nickname", u.nickname},
      {"username", optJson(u.username)},
      {"email", optJson(u.email)},
      {"phone", optJson(u.phone)},
      {"createdAt", isoTime(u.createdAt)},
      {"lastLoginAt", u.lastLoginAt ? nlohmann::json(isoTime(*u.lastLoginAt)) : nlohmann::json(nullptr)},
  };
  // The key is left out entirely, rather than set to null, when there is no avatar or it is empty.
  if (u.avatar && !u.avatar->empty()) j["avatar"] = *u.avatar;
  // canChangeUsername is true when the username was never changed, or was last changed in an
  // earlier China month.
  j["security"] = {
      {"hasPassword", u.passwordHash.has_value()},
      {"hasSecurityQuestion", u.securityQuestion.has_value()},
      {"securityQuestion", optJson(u.securityQuestion)},
      {"email", u.email.has_value()},
      {"phone", u.phone.has_value()},
      {"emailMasked", u.email ? nlohmann::json(maskEmail(*u.email)) : nlohmann::json(nullptr)},
      {"phoneMasked", u.phone ? nlohmann::json(maskPhone(*u.phone)) : nlohmann::json(nullptr)},
      {"canChangeUsername", !u.usernameChangedAt || !sameMonthInChina(*u.usernameChangedAt, nowMs())},
  };
  constexpr int64_t kDay = 24LL * 3600 * 1000;
  nlohmann::json deletion = {{"pending", false}, {"graceDays", kDeletionGraceDays}};
  // daysRemaining rounds up and never drops below zero. With 1.5 days left it reports 2; once the
  // effective time has passed it reports 0.
  if (u.deletionEffectiveAt) {
    const int64_t left = std::max<int64_t>(0, *u.deletionEffectiveAt - nowMs());
    deletion["pending"] = true;
    deletion["effectiveAt"] = isoTime(*u.deletionEffectiveAt);
    deletion["daysRemaining"] = (left + kDay - 1) / kDay;
    if (u.deletionRequestedAt) deletion["requestedAt"] = isoTime(*u.deletionRequestedAt);
  }
  j["accountDeletion"] = std::move(deletion);
  return j;
}

nlohmann::json AccountService::userWithAvatar(UserRecord u) {
  // A row in the avatar table replaces whatever avatar the user record already holds.
  if (auto a = repo_.avatar(u.id)) u.avatar = std::move(*a);
  return userJson(u);
}

nlohmann::json AccountService::channels() const {
  // phoneBind is allowed and enabled exactly when the phone channel is enabled.
  const bool phone = codes_.channelEnabled(CodeChannel::Phone);
  return {{"email", {{"enabled", codes_.channelEnabled(CodeChannel::Email)}}},
          {"phone", {{"enabled", phone}}},
          {"phoneBind", {{"allowed", phone}, {"enabled", phone}}}};
}

// Every call is counted against the address before the decision is made, so successful attempts
// use up the rule as well.
std::optional<ApiError> AccountService::throttleAddress(const std::string& scope, const RateRule& rule,
                                                        const std::string& ip) {
  const int64_t now = nowMs();
  const auto d = decideAfterHit(rule, repo_.hitCounter(rateBucket(scope, ip), now, rule.windowSeconds * 1000), now);
  if (d.allowed) return std::nullopt;
  return throttled("too_many_attempts", "尝试过于频繁", d.retryAfterSeconds);
}

// The attempt is counted before the secret is checked, in one statement, so
// concurrent attempts on one account (on any instance) never outnumber the
// rule; a success clears the counter. An account already over the limit is
// refused without a write.
std::optional<ApiError> AccountService::reserveAttempt(const std::string& scope, const RateRule& rule,
                                                       const std::string& id) {
  const std::string bucket = rateBucket(scope, id);
  const int64_t now = nowMs();
  // Peeking first lets an account that is already over the limit be refused without a write. Only
  // an allowed peek goes on to count the hit, and the count it returns decides again.
  auto d = decideBeforeAttempt(rule, repo_.peekCounter(bucket), now);
  if (d.allowed) d = decideAfterHit(rule, repo_.hitCounter(bucket, now, rule.windowSeconds * 1000), now);
  if (d.allowed) return std::nullopt;
  return throttled("too_many_failures", "错误次数过多", d.retryAfterSeconds);
}

// With no hash, the secret is still checked against the decoy so that the same hashing work is
// done, and the result is always false.
bool AccountService::verifyOrWaste(const std::optional<std::string>& hash, const std::string& secret) {
  if (!hash) {
    crypto::verifySecret(decoyHash_, secret);
    return false;
  }
  return crypto::verifySecret(*hash, secret);
}

Reply AccountService::establishSession(const UserRecord& user, const RequestContext& ctx) {
  const int64_t now = nowMs();
  const std::string token = crypto::newSessionToken();
  // Whether the user's sessions on other devices end is decided by the revokeOtherSessions
  // setting; the count of ended sessions drives sessionConflict.
  const auto outcome = repo_.createSession(
      user.id, ctx.device, crypto::tokenHash(token), now, now + settings_.sessionTtlDays * 24 * 3600 * 1000,
      settings_.revokeOtherSessions ? RevokeOthers::Yes : RevokeOthers::No);
  // Re-read so that lastLoginAt reflects the sign-in that createSession just recorded. If the read
  // finds nothing, the given record is used.
  auto fresh = repo_.findUser(user.id).value_or(user);
  nlohmann::json body = {{"ok", true}, {"token", token}, {"user", userWithAvatar(fresh)},
                         {"sessionConflict", outcome.revokedElsewhere > 0}};
  if (outcome.revokedElsewhere > 0) body["sessionConflictMessage"] = kConflictMessage;
  log::info("signed_in", {{"user", user.id}, {"session", outcome.sessionId}, {"revoked", outcome.revokedElsewhere}});
  return Reply::ok(std::move(body));
}

Reply AccountService::passwordLogin(const RequestContext& ctx) {
  auto req = parsePasswordLogin(ctx.body);
  if (!req) return Reply::fail(req.error());
  // The address throttle runs before the account reservation, so an address over its limit adds
  // nothing to any account's counter.
  if (auto e = throttleAddress("login.address", settings_.loginPerAddress, ctx.device.ip)) return Reply::fail(*e);
  const auto& rule = settings_.loginFailuresPerAccount;
  if (auto e = reserveAttempt("login.account", rule, req->account)) return Reply::fail(*e);
  const auto user = repo_.findUserByAccount(req->account);
  // An unknown account and a wrong password get the same 401 after the same kind of work.
  if (!verifyOrWaste(user ? user->passwordHash : std::nullopt, req->password))
    return Reply::fail(apiError(401, "invalid_credentials", "账号或密码错误"));
  // The account's failure counter is cleared only after the password has matched.
  repo_.clearCounter(rateBucket("login.account", req->account));
  return establishSession(*user, ctx);
}

Reply AccountService::codeLogin(const RequestContext& ctx) {
  auto req = parseCodeLogin(ctx.body);
  if (!req) return Reply::fail(req.error());
  if (auto e = throttleAddress("login.address", settings_.loginPerAddress, ctx.device.ip)) return Reply::fail(*e);
  // The code is checked before the account is looked up.
  if (auto e = codes_.verify(req->target, purposeName(CodePurpose::Login), req->code)) return Reply::fail(*e);
  const auto user = repo_.findUserByAccount(req->target);
  if (!user)
    return Reply::fail(apiError(404, "account_not_found",
                                req->channel == CodeChannel::Email ? "该邮箱尚未注册，请先注册" : "该手机号尚未注册，请先注册"));
  return establishSession(*user, ctx);
}

Reply AccountService::registerUser(const RequestContext& ctx) {
  auto req = parseRegister(ctx.body);
  if (!req) return Reply::fail(req.error());
  if (auto e = throttleAddress("login.address", settings_.loginPerAddress, ctx.device.ip)) return Reply::fail(*e);
  const char* takenText =
      req->channel == CodeChannel::Email ? "该邮箱已注册，请直接登入" : "该手机号已注册，请直接登入";
  // Existence is checked before the code is verified. createUser's unique-key refusal still
  // catches an account that appears between the two steps.
  if (repo_.findUserByAccount(req->target)) return Reply::fail(apiError(409, "account_exists", takenText));
  if (auto e = codes_.verify(req->target, purposeName(CodePurpose::Register), req->code)) return Reply::fail(*e);

  NewUser nu;
  nu.nickname = req->nickname;
  (req->channel == CodeChannel::Email ? nu.email : nu.phone) = req->target;
  auto pw = crypto::hashSecret(req->password);
  if (!pw) return Reply::fail(hashFailure());
  nu.passwordHash = *pw;
  if (!req->securityQuestion.empty()) {
    // The answer is normalised before hashing, with the same normaliseAnswer that resetConfirm and
    // setSecurityQuestion use, so the hashes compare alike.
    auto ans = crypto::hashSecret(normaliseAnswer(req->securityAnswer));
    if (!ans) return Reply::fail(hashFailure());
    nu.securityQuestion = req->securityQuestion;
    nu.securityAnswerHash = *ans;
  }
  const auto id = repo_.createUser(nu, nowMs());
  if (!id) return Reply::fail(apiError(409, "account_exists", takenText));
  log::info("registered", {{"user", *id}, {"channel", channelName(req->channel)}});
  return establishSession(*repo_.findUser(*id), ctx);
}

// The channel and the throttle are checked before the account is looked up. Register and Bind
// require the target to be unused, Login requires it to exist, and any other purpose skips the
// existence rule.
Reply AccountService::sendCode(const RequestContext& ctx, CodeChannel channel) {
  auto req = parseSendCode(ctx.body, channel);
  if (!req) return Reply::fail(req.error());
  if (auto e = codes_.requireChannel(channel)) return Reply::fail(*e);
  if (auto e = codes_.throttle(req->target, ctx.device.ip)) return Reply::fail(*e);
  const bool exists = repo_.findUserByAccount(req->target).has_value();
  const bool email = channel == CodeChannel::Email;
  if (req->purpose == CodePurpose::Register && exists)
    return Reply::fail(apiError(409, "account_exists", email ? "该邮箱已注册，请直接登入" : "该手机号已注册，请直接登入"));
  if (req->purpose == CodePurpose::Bind && exists)
    return Reply::fail(apiError(409, "account_exists", email ? "该邮箱已被其他账号使用" : "该手机号已被其他账号使用"));
  if (req->purpose == CodePurpose::Login && !exists)
    return Reply::fail(apiError(404, "account_not_found", email ? "该邮箱尚未注册，请先注册" : "该手机号尚未注册，请先注册"));
  auto sent = codes_.issue(channel, req->target, purposeName(req->purpose));
  if (!sent) return Reply::fail(sent.error());
  return Reply::ok(std::move(*sent));
}

// Both reset steps answer an unknown account exactly like an account without a
// usable security question, and a wrong answer like an unknown account.
Reply AccountService::resetLookup(const RequestContext& ctx) {
  auto req = parseResetLookup(ctx.body);
  if (!req) return Reply::fail(req.error());
  if (auto e = throttleAddress("reset.address", settings_.resetPerAddress, ctx.device.ip)) return Reply::fail(*e);
  const auto user = repo_.findUserByAccount(req->account);
  // A question without a stored answer hash is refused with the same 404 as an unknown account.
  if (!user || !user->securityQuestion || !user->securityAnswerHash)
    return Reply::fail(apiError(404, "reset_unavailable", "未找到可通过密保找回的账号，请确认账号是否正确"));
  nlohmann::json body = {{"ok", true}, {"securityQuestion", *user->securityQuestion}};
  // emailMasked is added only when the account has an email.
  if (user->email) body["emailMasked"] = maskEmail(*user->email);
  return Reply::ok(std::move(body));
}

Reply AccountService::resetConfirm(const RequestContext& ctx) {
  auto req = parseResetConfirm(ctx.body);
  if (!req) return Reply::fail(req.error());
  if (auto e = throttleAddress("reset.address", settings_.resetPerAddress, ctx.device.ip)) return Reply::fail(*e);
  const auto& rule = settings_.resetPerAccount;
  if (auto e = reserveAttempt("reset.account", rule, req->account)) return Reply::fail(*e);
  const auto user = repo_.findUserByAccount(req->account);
  // The answer hash counts only when a question is set too; otherwise the decoy is verified and
  // the reset fails.
  const auto answerHash = user && user->securityQuestion ? user->securityAnswerHash : std::nullopt;
  if (!verifyOrWaste(answerHash, normaliseAnswer(req->answer)))
    return Reply::fail(apiError(400, "reset_failed", "账号或密保答案不正确"));
  auto pw = crypto::hashSecret(req->newPassword);
  if (!pw) return Reply::fail(hashFailure());
  // Reaching this line means answerHash was present, which requires that user was found.
  repo_.setPassword(user->id, *pw);
  // Whoever held the old password loses the sessions it opened.
  const int64_t revoked = repo_.revokeSessions(user->id, "password_reset", nowMs());
  repo_.clearCounter(rateBucket("reset.account", req->account));
  // The login counter is cleared too, so an account locked out by wrong passwords can sign in at
  // once with the new one.
  repo_.clearCounter(rateBucket("login.account", req->account));
  log::info("password_reset", {{"user", user->id}, {"revoked", revoked}});
  return Reply::ok({{"ok", true}});
}

Reply AccountService::setSecurityQuestion(const RequestContext& ctx) {
  auto session = authenticate(ctx);
  if (!session) return Reply::fail(session.error());
  auto req = parseSecurityQuestion(ctx.body);
  if (!req) return Reply::fail(req.error());
  const UserRecord& user = session->user;
  // A security question can be set only by a user who already has a password, because the request
  // must prove it.
  if (!user.passwordHash)
    return Reply::fail(apiError(400, "password_required", "请先完成「设置 / 更改密码」后再配置密保。"));
  if (auto e = checkPassword(user, req->password)) return Reply::fail(*e);
  auto ans = crypto::hashSecret(normaliseAnswer(req->answer));
  if (!ans) return Reply::fail(hashFailure());
  repo_.setSecurityQuestion(user.id, req->question, *ans);
  return Reply::ok({{"ok", true}});
}

std::optional<ApiError> AccountService::checkPassword(const UserRecord& user, const std::string& password) {
  if (!user.passwordHash) return apiError(400, "password_not_set", "尚未设置登录密码");
  // The bucket is keyed by user id, apart from the login.account bucket keyed by account text,
  // although both use the same rule.
  const std::string id = "user:" + std::to_string(user.id);
  if (auto e = reserveAttempt("verify.user", settings_.loginFailuresPerAccount, id)) return e;
  // A wrong password leaves the reserved attempt counted.
  if (!crypto::verifySecret(*user.passwordHash, password)) return apiError(403, "password_incorrect", "密码不正确");
  repo_.clearCounter(rateBucket("verify.user", id));
  return std::nullopt;
}

Reply AccountService::me(const RequestContext& ctx) {
  auto session = authenticate(ctx);
  if (!session) return Reply::fail(session.error());
  return Reply::ok(userWithAvatar(session->user));
}

Result<SessionRecord> AccountService::authenticate(const RequestContext& ctx) {
  // The plain lookup is built once and shared by every call.
  static const SessionLookup kPlain;
  return authenticate(ctx, kPlain);
}

// The last-seen time is kept to the minute (the user center shows it so, and
// counts a device online for five minutes after it): a session is written at
// most once a minute, not on every poll.
Result<SessionRecord> AccountService::authenticate(const RequestContext& ctx, const SessionLookup& lookup) {
  if (ctx.bearer.empty()) return apiError(401, "unauthorized", "请先登入");
  auto s = repo_.findSession(crypto::tokenHash(ctx.bearer), lookup);
  if (!s) return apiError(401, "invalid_token", "登录状态无效，请重新登入");
  if (s->revokedAt) return apiError(401, "session_revoked", "登录已在其他设备失效，请重新登入");
  const int64_t now = nowMs();
  // A session is already expired at the exact millisecond of expiresAt.
  if (s->expiresAt <= now) return apiError(401, "session_expired", "登录已过期，请重新登入");
  // staleBefore makes the repository's conditional update skip a row that another request touched
  // within the minute. With now=120000, staleBefore is 60001: a row last seen at 60000 is updated,
  // but one at 60001 is not.
  if (now - s->lastSeenAt >= kTouchIntervalMs) repo_.touchSession(*s, ctx.device, now, now - kTouchIntervalMs + 1);
  return std::move(*s);
}

}  // namespace vellam
