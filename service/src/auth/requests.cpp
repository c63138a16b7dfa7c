/*
 * Parses and validates the JSON bodies of the account endpoints into request structs, returning
 * the first ApiError met. Every string field goes through stringField with a label and a size
 * limit. Accounts and targets are normalised before they are checked. The code, nickname and
 * password rules are shared helpers, so registration, code login and password reset apply them in
 * the same way.
 */
#include "auth/requests.hpp"

#include <algorithm>

#include "http/json_body.hpp"

namespace vellam {
namespace {

ApiError invalid(std::string text) { return apiError(400, "invalid_request", std::move(text)); }

// Declares `var` holding the field's string, or returns stringField's error from the enclosing
// function. The enclosing function must return a type an ApiError converts to. Each name can be
// used once per scope because the macro also declares var##Field.
#define VELLAM_FIELD(var, obj, key, label, max)     \
  auto var##Field = stringField(obj, key, label, max); \
  if (!var##Field) return var##Field.error();          \
  std::string var = std::move(*var##Field)

// Accepts ASCII digits only, and the length is in bytes, so no multi-byte character can pass.
bool sixDigits(const std::string& code) {
  return code.size() == 6 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// `channel` when given, else whichever of `email` / `phone` is present.
Result<CodeChannel> channelOf(const nlohmann::json& body, const char* missingText) {
  // An explicit channel wins over which fields are present, and "sms" is accepted as another name
  // for phone.
  VELLAM_FIELD(channel, body, "channel", "通道", 16);
  if (channel == "email") return CodeChannel::Email;
  if (channel == "phone" || channel == "sms") return CodeChannel::Phone;
  if (!channel.empty()) return invalid("验证码通道不正确");
  // A field counts only as a string with something left after trimming. When both fields are
  // present, e-mail is chosen.
  auto has = [&](const char* k) { return body.contains(k) && body[k].is_string() && !trim(body[k].get<std::string>()).empty(); };
  if (has("email")) return CodeChannel::Email;
  if (has("phone")) return CodeChannel::Phone;
  return invalid(missingText);
}

}  // namespace

Result<std::string> checkCode(const std::string& raw) {
  // The trimmed code is what is returned. A blank code and a malformed one get different error
  // codes.
  const std::string code = trim(raw);
  if (code.empty()) return invalid("请输入验证码");
  if (!sixDigits(code)) return apiError(400, "code_invalid", "验证码为 6 位数字");
  return code;
}

// The target of a code channel: the `email` or `phone` field, checked.
Result<std::string> channelTarget(const nlohmann::json& body, CodeChannel channel) {
  // After normalisation, an empty value is reported as missing before its format is checked.
  if (channel == CodeChannel::Email) {
    VELLAM_FIELD(email, body, "email", "邮箱", 254);
    const std::string e = normaliseAccount(email);
    if (e.empty()) return invalid("请填写邮箱或手机号");
    if (!isValidEmail(e)) return invalid("邮箱格式不正确");
    return e;
  }
  VELLAM_FIELD(phone, body, "phone", "手机号", 32);
  const std::string p = normaliseAccount(phone);
  if (p.empty()) return invalid("请填写邮箱或手机号");
  if (!isValidPhone(p)) return invalid("请输入正确的 11 位手机号");
  return p;
}

Result<std::string> checkNickname(const std::string& raw) {
  const std::string nickname = trim(raw);
  if (nickname.empty()) return invalid("请填写笔名");
  // Length is counted in code points after the encoding check, so 32 characters pass in any
  // script, whatever their byte length.
  if (!isValidUtf8(nickname) || hasControlChars(nickname)) return invalid("笔名含有无法识别的字符");
  if (codePointCount(nickname) > kMaxNicknameChars) return invalid("笔名不能超过 32 个字");
  return nickname;
}

// Any value other than Email is named phone.
const char* channelName(CodeChannel c) { return c == CodeChannel::Email ? "email" : "phone"; }
const char* purposeName(CodePurpose p) {
  switch (p) {
    case CodePurpose::Login: return "login";
    case CodePurpose::Register: return "register";
    case CodePurpose::Bind: return "bind";
  }
  // Reached only for a value outside the enum.
  return "";
}

// The minimum is in code points and the maximum in bytes, so multi-byte characters reach the
// 128-byte cap sooner.
std::optional<ApiError> checkNewPassword(const std::string& password) {
  if (password.empty()) return invalid("请设置密码");
  if (!isValidUtf8(password) || hasControlChars(password)) return invalid("密码含有无法识别的字符");
  if (codePointCount(password) < kMinPasswordChars) return invalid("密码至少 6 位");
  if (password.size() > kMaxPasswordBytes) return invalid("密码不能超过 128 位");
  return std::nullopt;
}

Result<PasswordLoginRequest> parsePasswordLogin(const nlohmann::json& body) {
  VELLAM_FIELD(account, body, "account", "账号", 254);
  VELLAM_FIELD(password, body, "password", "密码", 1024);
  // The password is not trimmed and is checked only for emptiness.
  account = normaliseAccount(account);
  if (account.empty()) return invalid("请输入邮箱、用户名或手机号");
  if (password.empty()) return invalid("请输入密码");
  return PasswordLoginRequest{account, password};
}

Result<CodeLoginRequest> parseCodeLogin(const nlohmann::json& body) {
  // The checks run channel, then target, then code, so the first failure in that order is the one
  // reported.
  auto channel = channelOf(body, "验证码登入请填写邮箱或手机号");
  if (!channel) return channel.error();
  auto target = channelTarget(body, *channel);
  if (!target) return target.error();
  VELLAM_FIELD(codeRaw, body, "code", "验证码", 32);
  auto code = checkCode(codeRaw);
  if (!code) return code.error();
  return CodeLoginRequest{*channel, *target, *code};
}

Result<RegisterRequest> parseRegister(const nlohmann::json& body) {
  VELLAM_FIELD(nicknameRaw, body, "nickname", "笔名", 256);
  auto nickname = checkNickname(nicknameRaw);
  if (!nickname) return nickname.error();
  auto channel = channelOf(body, "请填写邮箱或手机号");
  if (!channel) return channel.error();
  auto target = channelTarget(body, *channel);
  if (!target) return target.error();
  VELLAM_FIELD(password, body, "password", "密码", 1024);
  VELLAM_FIELD(confirm, body, "confirmPassword", "确认密码", 1024);
  // Password rules are checked before the two passwords are compared, the reverse of the reset
  // flow below.
  if (auto e = checkNewPassword(password)) return *e;
  if (password != confirm) return invalid("两次输入的密码不一致");
  VELLAM_FIELD(codeRaw, body, "code", "验证码", 32);
  auto code = checkCode(codeRaw);
  if (!code) return code.error();
  VELLAM_FIELD(question, body, "securityQuestion", "密保问题", 1024);
  VELLAM_FIELD(answer, body, "securityAnswer", "密保答案", 1024);
  question = trim(question);
  // With no answer, any question given is dropped. With an answer, a blank question takes
  // kDefaultSecurityQuestion. The answer's emptiness is judged after normaliseAnswer, but the raw
  // answer goes into the request.
  if (!answer.empty()) {
    if (question.empty()) question = kDefaultSecurityQuestion;
    if (codePointCount(question) > kMaxQuestionChars) return invalid("密保问题不能超过 200 个字");
    if (normaliseAnswer(answer).empty()) return invalid("请填写密保答案");
    if (codePointCount(answer) > kMaxAnswerChars) return invalid("密保答案不能超过 100 个字");
  } else {
    question.clear();
  }
  return RegisterRequest{*nickname, *channel, *target, password, *code, question, answer};
}

Result<SendCodeRequest> parseSendCode(const nlohmann::json& body, CodeChannel channel) {
  auto target = channelTarget(body, channel);
  if (!target) return target.error();
  VELLAM_FIELD(purpose, body, "purpose", "用途", 32);
  // A missing or empty purpose means login.
  if (purpose.empty() || purpose == "login") return SendCodeRequest{channel, *target, CodePurpose::Login};
  if (purpose == "register") return SendCodeRequest{channel, *target, CodePurpose::Register};
  if (purpose == "bind") return SendCodeRequest{channel, *target, CodePurpose::Bind};
  return invalid("不支持的验证码用途");
}

Result<ResetLookupRequest> parseResetLookup(const nlohmann::json& body) {
  VELLAM_FIELD(account, body, "account", "账号", 254);
  account = normaliseAccount(account);
  if (account.empty()) return invalid("请输入邮箱或用户名");
  return ResetLookupRequest{account};
}

Result<ResetConfirmRequest> parseResetConfirm(const nlohmann::json& body) {
  VELLAM_FIELD(account, body, "account", "账号", 254);
  VELLAM_FIELD(answer, body, "answer", "密保答案", 1024);
  VELLAM_FIELD(password, body, "newPassword", "新密码", 1024);
  VELLAM_FIELD(confirm, body, "confirmPassword", "确认密码", 1024);
  account = normaliseAccount(account);
  // All three missing fields share one message; the answer counts as missing when normaliseAnswer
  // leaves nothing.
  if (account.empty() || normaliseAnswer(answer).empty() || password.empty())
    return invalid("请填写账号、密保答案与新密码");
  if (password != confirm) return invalid("两次输入的新密码不一致");
  if (auto e = checkNewPassword(password)) return *e;
  return ResetConfirmRequest{account, answer, password};
}

Result<SecurityQuestionRequest> parseSecurityQuestion(const nlohmann::json& body) {
  VELLAM_FIELD(password, body, "password", "密码", 1024);
  VELLAM_FIELD(question, body, "question", "密保问题", 1024);
  VELLAM_FIELD(answer, body, "answer", "密保答案", 1024);
  // The password is only checked for presence here.
  if (password.empty()) return invalid("请先完成上方身份验证");
  question = trim(question);
  // Unlike registration, a blank question always takes the default here, since an answer is
  // required.
  if (question.empty()) question = kDefaultSecurityQuestion;
  if (!isValidUtf8(question) || hasControlChars(question)) return invalid("密保问题含有无法识别的字符");
  if (codePointCount(question) > kMaxQuestionChars) return invalid("密保问题不能超过 200 个字");
  if (normaliseAnswer(answer).empty()) return invalid("请填写密保答案");
  if (codePointCount(answer) > kMaxAnswerChars) return invalid("密保答案不能超过 100 个字");
  return SecurityQuestionRequest{password, question, answer};
}

}  // namespace vellam
