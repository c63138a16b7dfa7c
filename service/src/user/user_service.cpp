/*
 * Handles the user-center HTTP requests. Each handler first authenticates the session, reads and
 * trims JSON fields, then calls the code sender, the account service or UserRepository, and most
 * reply with the refreshed user. Sensitive changes follow a fixed order: a code goes to a bound or
 * new address, verify turns a password or code into a ten-minute grant tied to the current
 * session, and the change handlers accept that grant or a fresh code, dropping the grant once the
 * change succeeds. Nothing is kept in memory between requests.
 */
#include "user/user_service.hpp"

#include <sodium.h>

#include <algorithm>

#include "auth/crypto.hpp"
#include "auth/validation.hpp"
#include "common/log.hpp"
#include "common/time.hpp"
#include "http/json_body.hpp"

namespace vellam {
namespace {

// Lifetime of a grant from verify: 10 × 60 × 1000 = 600 000 ms.
constexpr int64_t kGrantMs = 10LL * 60 * 1000;
// A device counts as online only if it was seen within the last 300 000 ms and still holds a live
// session.
constexpr int64_t kOnlineMs = 5LL * 60 * 1000;
constexpr int64_t kDayMs = 24LL * 3600 * 1000;
constexpr size_t kMaxUsernameChars = 20;
constexpr size_t kNoticeLimit = 100;
// Every stored avatar carries this exact prefix, whatever casing or jpg spelling the upload used.
constexpr const char* kJpegPrefix = "data:image/jpeg;base64,";

// Purposes of the codes the security actions use, and who receives them.
constexpr const char* kVerifyPurposes[] = {"security_verify", "set_password", "change_email_old"};
// Old-phone codes go to the bound phone; each purpose in kVerifyPurposes goes to the bound e-mail.
constexpr const char* kPhoneOldPurpose = "change_phone_old";
constexpr const char* kDeletionPurpose = "account_delete";

ApiError invalid(std::string text) { return apiError(400, "invalid_request", std::move(text)); }
// Callers that need their own wording match the verification_required code and replace this
// default text.
ApiError needsProof(const char* text = "请先点击「验证并继续」完成身份验证") {
  return apiError(403, "verification_required", text);
}

// Declares var##Field with the raw result and var with its trimmed text, and returns the error
// reply from the enclosing handler when the field is invalid; it needs a `ctx` in scope.
#define VELLAM_TEXT(var, key, label, max)                    \
  auto var##Field = stringField(ctx.body, key, label, max); \
  if (!var##Field) return Reply::fail(var##Field.error());  \
  std::string var = trim(*var##Field)

// Compares case-insensitively in ASCII; characters are cast to unsigned char because tolower on a
// negative char is undefined.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), s.begin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); });
}

// A JPEG data URL of at most kMaxAvatarBytes, re-encoded in one canonical form.
Result<std::string> checkAvatar(const std::string& dataUrl) {
  std::string_view rest;
  // Accepts the jpeg and jpg spellings in any letter case; if neither matches, or nothing follows
  // the prefix, rest stays empty.
  for (std::string_view prefix : {"data:image/jpeg;base64,", "data:image/jpg;base64,"})
    if (startsWithNoCase(dataUrl, prefix)) rest = std::string_view(dataUrl).substr(prefix.size());
  if (rest.empty()) return apiError(415, "avatar_not_jpeg", "头像须为 JPEG 图片");
  // Checked before decoding to bound the work: base64 of n bytes takes 4 × ceil(n/3) characters,
  // so this allows the largest legal encoding plus 64 characters of whitespace, which the decoder
  // skips.
  if (rest.size() > (kMaxAvatarBytes / 3 + 2) * 4 + 64)
    return apiError(413, "avatar_too_large", "头像图片不能超过 200KB");
  // Decoded data is never longer than its text, so rest.size() bytes is enough room.
  std::string bytes(rest.size(), '\0');
  size_t len = 0;
  // Spaces, CR and LF are skipped; any other character outside the base64 alphabet makes the
  // decode fail.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), rest.data(), rest.size(),
                        " \r\n", &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return apiError(400, "avatar_invalid", "头像图片数据无法读取");
  bytes.resize(len);
  // The exact byte limit, now that whitespace no longer counts.
  if (bytes.size() > kMaxAvatarBytes) return apiError(413, "avatar_too_large", "头像图片不能超过 200KB");
  const auto b = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  // A JPEG begins with the start-of-image marker and a segment marker, and ends with end-of-image.
  if (bytes.size() < 8 || b(0) != 0xFF || b(1) != 0xD8 || b(2) != 0xFF || b(bytes.size() - 2) != 0xFF ||
      b(bytes.size() - 1) != 0xD9)
    return apiError(415, "avatar_not_jpeg", "头像须为 JPEG 图片");
  // Re-encoding drops the upload's whitespace, so the stored form is the prefix plus unbroken
  // base64.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return kJpegPrefix + out;
}

// Mobile markers in the user agent win over the channel, so a desktop-channel device reporting
// Android is listed as mobile; otherwise only the desktop channel gives desktop, and anything else
// is web.
std::string platformOf(const DeviceRecord& d) {
  const auto& ua = d.userAgent;
  if (ua.find("Mobile") != std::string::npos || ua.find("Android") != std::string::npos ||
      ua.find("iPhone") != std::string::npos)
    return "mobile";
  return d.channel == "desktop" ? "desktop" : "web";
}

std::string labelOf(const DeviceRecord& d, const std::string& platform) {
  // The first hit in table order wins: Android agents also contain Linux and iPhone agents contain
  // Mac OS, so those entries come first; a mobile agent with "Linux; Android" gives "Android ·
  // 手机".
  static const std::pair<const char*, const char*> kSystems[] = {
      {"Windows", "Windows"}, {"Android", "Android"}, {"iPhone", "iPhone"}, {"Mac OS", "macOS"}, {"Linux", "Linux"}};
  for (const auto& [needle, name] : kSystems)
    if (d.userAgent.find(needle) != std::string::npos)
      return std::string(name) + (platform == "desktop" ? " · 桌面版" : platform == "mobile" ? " · 手机" : " · 浏览器");
  // An agent naming none of these systems gets an empty label.
  return "";
}

Result<std::string> usernameOf(const std::string& raw) {
  const std::string name = trim(raw);
  if (name.empty()) return invalid("请输入新用户名");
  if (!isValidUtf8(name) || hasControlChars(name)) return invalid("用户名含有无法识别的字符");
  // Lengths count code points, not bytes: a two-character Chinese name is 6 UTF-8 bytes but meets
  // the minimum of 2.
  if (codePointCount(name) > kMaxUsernameChars) return invalid("用户名不能超过 20 个字");
  if (codePointCount(name) < 2) return invalid("用户名至少 2 个字");
  // A name that reads as an e-mail or phone number would shadow that account at sign-in.
  if (name.find('@') != std::string::npos || accountKind(name) != AccountKind::Username ||
      std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return invalid("用户名不能是邮箱或纯数字");
  // Trimming removed spaces only at the ends, so any ASCII space inside the name is refused here.
  for (char c : name)
    if (isAsciiSpace(c)) return invalid("用户名不能含有空格");
  return name;
}

}  // namespace

// Rereads the user so the reply carries what was just written; keys named ok or user in extra are
// overwritten.
Reply UserService::freshUser(int64_t userId, nlohmann::json extra) {
  const auto user = auth_.findUser(userId);
  if (!user) return Reply::fail(apiError(404, "account_not_found", "账号不存在"));
  extra["ok"] = true;
  extra["user"] = accounts_.userWithAvatar(*user);
  return Reply::ok(std::move(extra));
}

Reply UserService::updateProfile(const RequestContext& ctx) {
  auto s = accounts_.authenticate(ctx);
  if (!s) return Reply::fail(s.error());
  const int64_t id = s->user.id;
  // An avatar in the body takes precedence, and a nickname sent with it is ignored.
  if (ctx.body.contains("avatar")) {
    // Same cap as the route's body limit.
    auto raw = stringField(ctx.body, "avatar", "头像", kMaxAvatarBytes * 2);
    if (!raw) return Reply::fail(raw.error());
    auto avatar = checkAvatar(*raw);
    if (!avatar) return Reply::fail(avatar.error());
    repo_.setAvatar(id, *avatar, nowMs());
    log::info("avatar_changed", {{"user", id}});
    return freshUser(id, {{"avatarStatus", "active"}, {"message", "头像已更新"}});
  }
  if (!ctx.body.contains("nickname")) return Reply::fail(invalid("请填写笔名或上传头像"));
  auto raw = stringField(ctx.body, "nickname", "笔名", 256);
  if (!raw) return Reply::fail(raw.error());
  auto nickname = checkNickname(*raw);
  if (!nickname) {
    ApiError e = nickname.error();
    // Gives the empty-nickname case this handler's message; other errors pass through unchanged.
    if (e.error == "请填写笔名") e.error = "笔名不能为空";
    return Reply::fail(e);
  }
  repo_.setNickname(id, *nickname);
  return freshUser(id, {{"message", "笔名已保存"}});
}

Reply UserService::bind(const RequestContext& ctx) {
  auto s = accounts_.authenticate(ctx);
  if (!s) return Reply::fail(s.error());
  VELLAM_TEXT(channelText, "channel", "通道", 16);
  // A missing or empty channel means e-mail; any value other than phone or email is refused on the
  // next line.
  const CodeChannel channel = channelText == "phone" ? CodeChannel::Phone : CodeChannel::Email;
  if (channelText != "phone" && channelText != "email" && !channelText.empty())
    return Reply::fail(invalid("验证码通道不正确"));
  auto target = channelTarget(ctx.body, channel);
  if (!target) return Reply::fail(target.error());
  VELLAM_TEXT(codeText, "code", "验证码", 32);
  auto code = checkCode(codeText);
  if (!code) return Reply::fail(code.error());
  const bool email = channel == CodeChannel::Email;
  // Binding only fills an empty slot; replacing a bound address goes through the security change
  // flow.
  if (email ? s->user.email.has_value() : s->user.phone.has_value())
    return Reply::fail(apiError(409, "already_bound", email ? "已绑定邮箱，请在「账号安全」中换绑"
                                                            : "已绑定手机号，请在「账号安全」中换绑"));
  if (auto e = codes_.verify(*target, purposeName(CodePurpose::Bind), *code)) return Reply::fail(*e);
  // The code was valid, but the unique index can still reject an address that another account
  // bound in the meantime.
  if (!repo_.setContact(s->user.id, email ? Contact::Email : Contact::Phone, *target))
    return Reply::fail(apiError(409, "account_exists", email ? "该邮箱已被其他账号使用" : "该手机号已被其他账号使用"));
  return freshUser(s->user.id, {{"message", "绑定成功"}});
}

// Order matters: the channel must be enabled, then the target and client IP must pass the
// throttle, and only then is a code issued; the issue result becomes the reply body unchanged.
Reply UserService::sendCode(const RequestContext& ctx, CodeChannel channel, const std::string& target,
                            const std::string& purpose) {
  if (auto e = codes_.requireChannel(channel)) return Reply::fail(*e);
  if (auto e = codes_.throttle(target, ctx.device.ip)) return Reply::fail(*e);
  auto sent = codes_.issue(channel, target, purpose);
  if (!sent) return Reply::fail(sent.error());
  return Reply::ok(std::move(*sent));
}

Reply UserService::sendSecurityCode(const RequestContext& ctx, const std::string& purpose) {
  auto s = accounts_.authenticate(ctx);
  if (!s) return Reply::fail(s.error());
  // Only the old-phone purpose is sent by phone; every other purpose routed here goes to the bound
  // e-mail.
  if (purpose == kPhoneOldPurpose) {
    if (!s->user.phone) return Reply::fail(apiError(400, "phone_not_bound", "尚未绑定手机号"));
    return sendCode(ctx, CodeChannel::Phone, *s->user.phone, purpose);
  }
  if (!s->user.email) return Reply::fail(apiError(400, "email_not_bound", "请先在「账号」页绑定邮箱"));
  return sendCode(ctx, CodeChannel::Email, *s->user.email, purpose);
}

Reply UserService::sendNewAddressCode(const RequestContext& ctx, CodeChannel channel) {
  auto s = accounts_.authenticate(ctx);
  if (!s) return Reply::fail(s.error());
  const bool email = channel == CodeChannel::Email;
  auto target = channelTarget(ctx.body, channel);
  // Keeps the status and code of the target error but words the message for this form.
  if (!target) {
    ApiError e = target.error();
    e.error = email ? "输入邮箱不正确" : "输入手机号不正确";
    return Reply::fail(e);
  }
  // Checked before sending so no code reaches an address already in use: the user's own address
  // gets a 400, another account's gets a 409.
  if (const auto holder = auth_.findUserByAccount(*target)) {
    if (holder->id == s->user.id) return Reply::fail(invalid(email ? "新邮箱与当前邮箱相同" : "新手机号与当前手机号相同"));
    return Reply::fail(apiError(409, "account_exists", email ? "该邮箱已被其他账号使用" : "该手机号已被其他账号使用"));
  }
  return sendCode(ctx, channel, *target, email ? "change_email_new" : "change_phone_new");
}

// Returns nullopt when this session holds an unexpired grant for the purpose or the given code
// verifies for the target; an empty code with no grant yields verification_required.
std::optional<ApiError> UserService::proven(const SessionRecord& s, const std::string& purpose,
                                            const std::string& target, const std::string& code) {
  if (repo_.hasGrant(s.id, purpose, nowMs())) return std::nullopt;
  if (code.empty()) return needsProof();
  auto checked = checkCode(code);
  if (!checked) return checked.error();
  return codes_.verify(target, purpose, *checked);
}

Reply UserService::verify(const RequestContext& ctx) {
  auto s = accounts_.authenticate(ctx);
  if (!s) return Reply::fail(s.error());
  const UserRecord& user = s->user;
  VELLAM_TEXT(password, "password", "密码", 1024);
  VELLAM_TEXT(emailCode, "emailCode", "验证码", 32);
  VELLAM_TEXT(emailPurpose, "emailCodePurpose", "用途", 32);
  VELLAM_TEXT(phoneCode, "phoneCode", "验证码", 32);
  VELLAM_TEXT(phonePurpose, "phoneCodePurpose", "用途", 32);
  std::string purpose;
  // Only the first non-empty proof is used, in the order password, e-mail code, phone code.
  if (!password.empty()) {
    // The untrimmed field is checked, so spaces around a password count; the trimmed copy only
    // decides whether one was given.
    if (auto e = accounts_.checkPassword(user, *passwordField)) return Reply::fail(*e);
    purpose = "password";
  } else if (!emailCode.empty()) {
    // E-mail codes may prove only the listed purposes, and that purpose becomes the grant's
    // purpose.
    if (std::find(std::begin(kVerifyPurposes), std::end(kVerifyPurposes), emailPurpose) == std::end(kVerifyPurposes))
      return Reply::fail(invalid("验证码用途不正确"));
    if (!user.email) return Reply::fail(apiError(400, "email_not_bound", "请先在「账号」页绑定邮箱"));
    auto code = checkCode(emailCode);
    if (!code) return Reply::fail(apiError(400, "code_invalid", "验证码不正确"));
    if (auto e = codes_.verify(*user.email, emailPurpose, *code)) return Reply::fail(*e);
    purpose = emailPurpose;
  } else if (!phoneCode.empty()) {
    if (phonePurpose != kPhoneOldPurpose) return Reply::fail(invalid("验证码用途不正确"));
    if (!user.phone) return Reply::fail(apiError(400, "phone_not_bound", "尚未绑定手机号"));
    auto code = checkCode(phoneCode);
    if (!code) return Reply::fail(apiError(400, "code_invalid", "验证码不正确"));
    if (auto e = codes_.verify(*user.phone, phonePurpose, *code)) return Reply::fail(*e);
    purpose = phonePurpose;
  } else {
    // Asks for the password only when the account has one, and otherwise for a code.
    return Reply::fail(invalid(user.passwordHash ? "请输入登录密码" : "请输入验证码"));
  }
  // The grant is tied to this session's id and lasts 600 000 ms; a password proof is stored under
  // the purpose "password".
  repo_.grant(user.id, s->id, purpose, nowMs() + kGrantMs);
  return Reply::ok({{"ok", true}, {"verified", purpose}});
}

Reply UserService::changeUsername(const RequestContext& ctx) {
  auto s = accounts_.authenticate(ctx);
  if (!s) return Reply::fail(s.error());
  VELLAM_TEXT(raw, "username", "用户名", 256);
  auto name = usernameOf(raw);
  if (!name) return Reply::fail(name.error());
  const int64_t now = nowMs();
  // At most one change per calendar month as sameMonthInChina judges it; an account with no
  // recorded change skips this check.
  if (s->user.usernameChangedAt && sameMonthInChina(*s->user.usernameChangedAt, now))
    return Reply::fail(apiError(429, "username_monthly_limit", "用户名每月仅可修改 1 次，请下月再试"));
  // Checked after the monthly limit, so within the month even resubmitting the same name reports
  // the limit.
  if (s->user.username && *s->user.username == *name) return Reply::fail(invalid("新用户名与当前用户名相同"));
  // A unique violation means the name is taken, which also covers two requests racing for it.
  if (!repo_.setUsername(s->user.id, *name, now))
    return Reply::fail(apiError(409, "username_taken", "该用户名已被使用"));
  return freshUser(s->user.id, {{"message", "用户名已更新"}});
}

Reply UserService::changeEmail(const RequestContext& ctx) {
  auto s = accounts_.authenticate(ctx);
  if (!s) return Reply::fail(s.error());
  // A change needs a bound e-mail; first-time binding goes through bind.
  if (!s->user.email) return Reply::fail(apiError(400, "email_not_bound", "请先在「账号」页绑定邮箱后再换绑。"));
  VELLAM_TEXT(oldCode, "oldCode", "原邮箱验证码", 32);
  VELLAM_TEXT(newEmailRaw, "newEmail", "新邮箱", 254);
  VELLAM_TEXT(newCode, "newCode", "新邮箱验证码", 32);
  const std::string newEmail = normaliseAccount(newEmailRaw);
  if (newEmail.empty()) return Reply::fail(invalid("请输入新邮箱"));
  if (!isValidEmail(newEmail)) return Reply::fail(invalid("输入邮箱不正确"));
  if (newCode.empty()) return Reply::fail(invalid("请输入新邮箱验证码"));
  // The old address is proven by a grant from verify or by oldCode here, before the new code is
  // checked.
  if (auto e = proven(*s, "change_email_old", *s->user.email, oldCode)) {
    if (e->code == "verification_required") e->error = "请先完成原邮箱验证";
    return Reply::fail(*e);
  }
  auto code = checkCode(newCode);
  if (!code) return Reply::fail(code.error());
  if (auto e = codes_.verify(newEmail, "change_email_new", *code)) return Reply::fail(*e);
  if (!repo_.setContact(s->user.id, Contact::Email, newEmail))
    return Reply::fail(apiError(409, "account_exists", "该邮箱已被其他账号使用"));
  // The grant is dropped only after the update succeeds, so a failed attempt can retry while the
  // grant lasts.
  repo_.dropGrants(s->id, "change_email_old");
  log::info("email_changed", {{"user", s->user.id}});
  return freshUser(s->user.id, {{"message", "邮箱已更新"}});
}

Reply UserService::changePhone(const RequestContext& ctx) {
  auto s = accounts_.authenticate(ctx);
  if (!s) return Reply::fail(s.error());
  // Refused up front when phone codes are unavailable, before any field is read.
  if (auto e = codes_.requireChannel(CodeChannel::Phone)) return Reply::fail(*e);
  VELLAM_TEXT(oldCode, "oldCode", "原手机号验证码", 32);
  VELLAM_TEXT(newPhoneRaw, "newPhone", "新手机号", 32);
  VELLAM_TEXT(newCode, "newCode", "验证码", 32);
  const std::string newPhone = normaliseAccount(newPhoneRaw);
  if (newPhone.empty()) return Reply::fail(invalid("请输入手机号"));
  if (!isValidPhone(newPhone)) return Reply::fail(invalid("输入手机号不正确"));
  if (newCode.empty()) return Reply::fail(invalid("请输入验证码"));
  // With no phone bound this call binds one, and no old-phone proof is asked for.
  const bool change = s->user.phone.has_value();
  if (change)
    if (auto e = proven(*s, kPhoneOldPurpose, *s->user.phone, oldCode)) {
      if (e->code == "verification_required") e->error = "请先完成原手机号验证";
      return Reply::fail(*e);
    }
  auto code = checkCode(newCode);
  if (!code) return Reply::fail(code.error());
  if (auto e = codes_.verify(newPhone, "change_phone_new", *code)) return Reply::fail(*e);
  if (!repo_.setContact(s->user.id, Contact::Phone, newPhone))
    return Reply::fail(apiError(409, "account_exists", "该手机号已被其他账号使用"));
  repo_.dropGrants(s->id, kPhoneOldPurpose);
  return freshUser(s->user.id, {{"message", change ? "手机号已换绑" : "手机号已绑定"}});
}

// With the old password, or with a code sent to the bound e-mail (checked
// before, in the verification step, or given here). Other devices are signed
// out: whoever knew the old password loses what it opened.
Reply UserService::changePassword(const RequestContext& ctx) {
  auto s = accounts_.authenticate(ctx);
  if (!s) return Reply::fail(s.error());
  const UserRecord& user = s->user;
  VELLAM_TEXT(emailCode, "emailCode", "验证码", 32);
  auto oldPassword = stringField(ctx.body, "oldPassword", "原密码", 1024);
  if (!oldPassword) return Reply::fail(oldPassword.error());
  auto newPassword = stringField(ctx.body, "newPassword", "新密码", 1024);
  if (!newPassword) return Reply::fail(newPassword.error());
  auto confirm = stringField(ctx.body, "confirmPassword", "确认密码", 1024);
  if (!confirm) return Reply::fail(confirm.error());
  if (newPassword->empty()) return Reply::fail(invalid("请输入新密码"));
  if (auto e = checkNewPassword(*newPassword)) return Reply::fail(*e);
  if (confirm->empty()) return Reply::fail(invalid("请再次输入新密码"));
  if (*newPassword != *confirm) return Reply::fail(invalid("两次输入的密码不一致"));

  // A typed old password is the only proof considered when present; otherwise an e-mail grant or
  // code; with neither an old password nor a bound e-mail the change is refused.
  if (!oldPassword->empty()) {
    if (auto e = accounts_.checkPassword(user, *oldPassword)) return Reply::fail(*e);
  } else if (user.email) {
    if (auto e = proven(*s, "set_password", *user.email, emailCode)) {
      if (e->code == "verification_required")
        e->error = user.passwordHash ? "请先完成上方身份验证" : "请先完成上方邮箱验证";
      return Reply::fail(*e);
    }
  } else {
    return Reply::fail(needsProof(user.passwordHash ? "请先完成上方身份验证" : "请先在「账号」页绑定邮箱，或先设置登录密码后再操作。"));
  }
  // A hashing failure is reported as a retryable 503, and nothing is written.
  auto hash = crypto::hashSecret(*newPassword);
  if (!hash) return Reply::fail(apiError(503, "busy", "服务繁忙，请稍后再试"));
  repo_.setPassword(user.id, *hash);
  // Both grants this session could hold for a password change are dropped, so the proof cannot be
  // reused.
  repo_.dropGrants(s->id, "set_password");
  repo_.dropGrants(s->id, "password");
  // Every other open session of the user ends; the current one stays signed in.
  const int64_t revoked = repo_.revokeOtherSessions(user.id, s->id, "password_changed", nowMs());
  log::info("password_changed", {{"user", user.id}, {"revoked", revoked}});
  return freshUser(user.id, {{"message", "密码已更新"}});
}

Reply UserService::devices(const RequestContext& ctx) {
  auto s = accounts_.authenticate(ctx);
  if (!s) return Reply::fail(s.error());
  const int64_t now = nowMs();
  nlohmann::json list = nlohmann::json::array();
  // now is taken once, so each device is judged against the same instant.
  for (const auto& d : repo_.devices(s->user.id, now)) {
    const std::string platform = platformOf(d);
    // Ids go out as strings, so JavaScript clients keep all 64 bits; lastRegion is always null.
    list.push_back({{"id", std::to_string(d.id)},
                    {"label", labelOf(d, platform)},
                    {"platform", platform},
                    {"lastSeenAt", isoTime(d.lastSeenAt)},
                    {"lastRegion", nullptr},
                    {"isCurrent", s->deviceId && *s->deviceId == d.id},
                    {"isOnline", d.signedIn && now - d.lastSeenAt < kOnlineMs}});
  }
  // The reply starts from the security part of the user JSON and adds the device list.
  nlohmann::json body = AccountService::userJson(s->user)["security"];
  body["ok"] = true;
  body["devices"] = std::move(list);
  return Reply::ok(std::move(body));
}

Reply UserService::removeDevice(const RequestContext& ctx) {
  auto s = accounts_.authenticate(ctx);
  if (!s) return Reply::fail(s.error());
  const auto it = ctx.pathParams.find("id");
  int64_t id = 0;
  try {
    size_t used = 0;
    id = std::stoll(it == ctx.pathParams.end() ? std::string() : it->second, &used);
    // The parse must consume the whole segment: "12abc" stops after 2 characters, so the id
    // becomes 0 and is reported as not found.
    if (used != it->second.size()) id = 0;
  } catch (...) {
    id = 0;
  }
  // Ids of zero or below never reach the database; a device the user does not own gives the same
  // 404 as a missing one.
  if (id <= 0 || !repo_.removeDevice(s->user.id, id, nowMs()))
    return Reply::fail(apiError(404, "device_not_found", "设备不存在或已移除"));
  // current tells the client it removed its own device, whose sessions, this one included, are now
  // revoked.
  return Reply::ok({{"ok", true}, {"current", s->deviceId && *s->deviceId == id}});
}

Reply UserService::notices(const RequestContext& ctx) {
  auto s = accounts_.authenticate(ctx);
  if (!s) return Reply::fail(s.error());
  nlohmann::json items = nlohmann::json::array();
  // Newest first and at most kNoticeLimit; reviewedAt is JSON null when no review time is stored.
  for (const auto& n : repo_.notices(s->user.id, kNoticeLimit))
    items.push_back({{"id", std::to_string(n.id)},
                     {"status", n.status},
                     {"kindLabel", n.kindLabel},
                     {"resourceLabel", n.resourceLabel},
                     {"previewText", n.previewText},
                     {"reviewerNote", n.reviewerNote},
                     {"reviewedAt", n.reviewedAt ? nlohmann::json(isoTime(*n.reviewedAt)) : nlohmann::json(nullptr)},
                     {"createdAt", isoTime(n.createdAt)}});
  return Reply::ok({{"ok", true}, {"items", std::move(items)}});
}

Reply UserService::sendDeletionCode(const RequestContext& ctx) {
  auto s = accounts_.authenticate(ctx);
  if (!s) return Reply::fail(s.error());
  VELLAM_TEXT(channel, "channel", "通道", 16);
  // Phone must be asked for by name; an empty channel means e-mail, and any other value is
  // refused.
  if (channel == "phone") {
    if (!s->user.phone) return Reply::fail(apiError(400, "phone_not_bound", "尚未绑定手机号"));
    return sendCode(ctx, CodeChannel::Phone, *s->user.phone, kDeletionPurpose);
  }
  if (channel != "email" && !channel.empty()) return Reply::fail(invalid("验证码通道不正确"));
  if (!s->user.email)
    return Reply::fail(apiError(400, "email_not_bound", "请先在「账号」页绑定邮箱或手机号后再申请注销。"));
  return sendCode(ctx, CodeChannel::Email, *s->user.email, kDeletionPurpose);
}

Reply UserService::requestDeletion(const RequestContext& ctx) {
  auto s = accounts_.authenticate(ctx);
  if (!s) return Reply::fail(s.error());
  VELLAM_TEXT(channel, "channel", "通道", 16);
  VELLAM_TEXT(codeText, "code", "验证码", 32);
  // Any channel other than phone, an unknown one included, checks the code against the bound
  // e-mail.
  const bool phone = channel == "phone";
  const auto& target = phone ? s->user.phone : s->user.email;
  if (!target) return Reply::fail(apiError(400, "contact_not_bound", "请先在「账号」页绑定邮箱或手机号后再申请注销。"));
  auto code = checkCode(codeText);
  if (!code) return Reply::fail(apiError(400, "code_invalid", "验证码为 6 位数字"));
  if (auto e = codes_.verify(*target, kDeletionPurpose, *code)) return Reply::fail(*e);
  const int64_t now = nowMs();
  // A repeated request keeps the existing effective time, so asking again does not push deletion
  // further out; otherwise the grace is kDeletionGraceDays × 86 400 000 ms from now.
  const int64_t effective =
      s->user.deletionEffectiveAt ? *s->user.deletionEffectiveAt : now + kDeletionGraceDays * kDayMs;
  // This also revokes every session of the user, the current one included.
  repo_.requestDeletion(s->user.id, now, effective);
  log::info("deletion_requested", {{"user", s->user.id}, {"effectiveAt", isoTime(effective)}});
  return Reply::ok({{"ok", true},
                    {"effectiveAt", isoTime(effective)},
                    {"message", "注销申请已提交。7 天内可重新登录并取消注销；期满后账号与云资产将被清空。"}});
}

Reply UserService::cancelDeletion(const RequestContext& ctx) {
  auto s = accounts_.authenticate(ctx);
  if (!s) return Reply::fail(s.error());
  // Clearing both deletion timestamps makes purgeDeleted skip the account; sessions the request
  // revoked stay revoked.
  repo_.cancelDeletion(s->user.id);
  log::info("deletion_cancelled", {{"user", s->user.id}});
  return freshUser(s->user.id, {{"message", "已取消注销"}});
}

}  // namespace vellam
