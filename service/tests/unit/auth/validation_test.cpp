/*
 * Table-driven checks for account normalisation and classification, masking, e-mail checks, answer
 * folding, and the request parsers. Each parser returns a result whose error carries status 400
 * and the message a user sees, and the register cases each break one rule, showing which check
 * speaks for which flaw.
 */
#include <gtest/gtest.h>

#include "auth/requests.hpp"
#include "auth/validation.hpp"

using namespace vellam;

TEST(Accounts, NormaliseAndClassify) {
  // Rows: e-mail trimmed and lowercased; spaces, dashes and a +86 or bare 86 prefix stripped from
  // phones; eleven digits starting with 2 stay a username; other names trimmed.
  const struct {
    const char* raw;
    const char* normalised;
    AccountKind kind;
  } cases[] = {
      {"  Writer@Example.COM ", "writer@example.com", AccountKind::Email},
      {"+86 138 0013 8000", "13800138000", AccountKind::Phone},
      {"138-0013-8000", "13800138000", AccountKind::Phone},
      {"8613800138000", "13800138000", AccountKind::Phone},
      {"23800138000", "23800138000", AccountKind::Username},
      {" 栖文作者 ", "栖文作者", AccountKind::Username},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normaliseAccount(c.raw), c.normalised) << c.raw;
    EXPECT_EQ(accountKind(c.raw), c.kind) << c.raw;
  }
}

TEST(Accounts, MaskedForms) {
  // Short local part keeps one character, longer keeps two and the last, always with six stars;
  // phones keep three leading and two trailing digits.
  EXPECT_EQ(maskEmail("ab@example.com"), "a******@example.com");
  EXPECT_EQ(maskEmail("alice@example.com"), "al******e@example.com");
  EXPECT_EQ(maskPhone("13800138000"), "138******00");
}

TEST(Accounts, EmailChecks) {
  EXPECT_TRUE(isValidEmail("a@b.cn"));
  // Empty, missing local part or domain, no dot in the domain, double @, a space, an embedded CRLF
  // and a trailing dot are all refused.
  for (const char* bad : {"", "a@", "@b.cn", "a@b", "a@@b.cn", "a b@c.cn", "a@b.cn\r\nBcc: x@y.z", "a@b."})
    EXPECT_FALSE(isValidEmail(bad)) << bad;
}

TEST(Answers, NormaliseFoldsWidthCaseAndSpaces) {
  // Full-width letters, digits and the ideographic space fold to ASCII, letters lowercase, ends
  // are trimmed and inner whitespace runs become one space.
  EXPECT_EQ(normaliseAnswer("  Ｌｉ　Ｍｉｎｇ  "), "li ming");
  EXPECT_EQ(normaliseAnswer("李\t 明"), "李 明");
  EXPECT_EQ(normaliseAnswer("ＡＢＣ１２３"), "abc123");
  EXPECT_EQ(normaliseAnswer(" \t "), "");
}

namespace {
// Parses literal test bodies; nlohmann throws on bad JSON.
nlohmann::json J(const char* text) { return nlohmann::json::parse(text); }
}  // namespace

TEST(Requests, RegisterValidationMessages) {
  const struct {
    const char* body;
    const char* error;
  } cases[] = {
      {R"({"email":"a@b.cn","password":"123456","confirmPassword":"123456","code":"123456"})", "请填写笔名"},
      {R"({"nickname":"笔","password":"123456","confirmPassword":"123456","code":"123456"})", "请填写邮箱或手机号"},
      {R"({"nickname":"笔","email":"a@b","channel":"email","password":"123456","confirmPassword":"123456","code":"123456"})", "邮箱格式不正确"},
      {R"({"nickname":"笔","phone":"12345","channel":"phone","password":"123456","confirmPassword":"123456","code":"123456"})", "请输入正确的 11 位手机号"},
      {R"({"nickname":"笔","email":"a@b.cn","password":"","confirmPassword":"","code":"123456"})", "请设置密码"},
      {R"({"nickname":"笔","email":"a@b.cn","password":"12345","confirmPassword":"12345","code":"123456"})", "密码至少 6 位"},
      {R"({"nickname":"笔","email":"a@b.cn","password":"123456","confirmPassword":"1234567","code":"123456"})", "两次输入的密码不一致"},
      {R"({"nickname":"笔","email":"a@b.cn","password":"123456","confirmPassword":"123456","code":""})", "请输入验证码"},
      {R"({"nickname":"笔","email":"a@b.cn","password":"123456","confirmPassword":"123456","code":"12a456"})", "验证码为 6 位数字"},
      {R"({"nickname":123,"email":"a@b.cn"})", "「笔名」格式不正确"},
  };
  // Every case fails with its own message and status 400.
  for (const auto& c : cases) {
    auto r = parseRegister(J(c.body));
    ASSERT_FALSE(r.ok()) << c.body;
    EXPECT_EQ(r.error().error, c.error) << c.body;
    EXPECT_EQ(r.error().status, 400);
  }
  // A valid body: nickname trimmed, the +86 phone normalised to its target, channel read, and the
  // code trimmed while keeping its leading zero.
  auto ok = parseRegister(J(R"({"nickname":" 笔名 ","phone":"+86 13800138000","channel":"phone",
      "password":"密码密码密码","confirmPassword":"密码密码密码","code":" 012345 "})"));
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->nickname, "笔名");
  EXPECT_EQ(ok->target, "13800138000");
  EXPECT_EQ(ok->channel, CodeChannel::Phone);
  EXPECT_EQ(ok->code, "012345");
}

TEST(Requests, SignInAndResetMessages) {
  // Password login checks the account before the password.
  EXPECT_EQ(parsePasswordLogin(J(R"({"password":"x"})")).error().error, "请输入邮箱、用户名或手机号");
  EXPECT_EQ(parsePasswordLogin(J(R"({"account":"a@b.cn"})")).error().error, "请输入密码");
  EXPECT_EQ(parseCodeLogin(J(R"({"code":"123456"})")).error().error, "验证码登入请填写邮箱或手机号");
  // Code login lowercases the e-mail target.
  EXPECT_EQ(parseCodeLogin(J(R"({"email":"A@B.CN","code":"123456","channel":"email"})"))->target, "a@b.cn");
  // A purpose outside the supported set is refused.
  EXPECT_EQ(parseSendCode(J(R"({"email":"a@b.cn","purpose":"delete_everything"})"), CodeChannel::Email).error().error,
            "不支持的验证码用途");
  EXPECT_EQ(parseResetLookup(J("{}")).error().error, "请输入邮箱或用户名");
  // A whitespace-only answer counts as missing.
  EXPECT_EQ(parseResetConfirm(J(R"({"account":"a@b.cn","answer":" ","newPassword":"123456","confirmPassword":"123456"})"))
                .error().error,
            "请填写账号、密保答案与新密码");
  // Differing new passwords are refused.
  EXPECT_EQ(parseResetConfirm(J(R"({"account":"a@b.cn","answer":"x","newPassword":"123456","confirmPassword":"654321"})"))
                .error().error,
            "两次输入的新密码不一致");
}
