#pragma once
// Typed account requests, parsed and checked from their JSON bodies. Every
// failure is a 400 with the Chinese text the sign-in views also use.
#include <string>

#include <nlohmann/json.hpp>

#include "auth/validation.hpp"
#include "http/reply.hpp"

namespace vellam {

enum class CodeChannel { Email, Phone };
const char* channelName(CodeChannel c);

// Purposes a code may be asked for without a session (binding asks before the
// signed-in bind request that uses it).
enum class CodePurpose { Login, Register, Bind };
const char* purposeName(CodePurpose p);

struct PasswordLoginRequest {
  std::string account;  // normalised
  std::string password;
};

struct CodeLoginRequest {
  CodeChannel channel;
  std::string target;  // normalised e-mail or eleven-digit phone
  std::string code;
};

struct RegisterRequest {
  std::string nickname;
  CodeChannel channel;
  std::string target;
  std::string password;
  std::string code;
  std::string securityQuestion;  // optional pair
  std::string securityAnswer;
};

struct SendCodeRequest {
  CodeChannel channel;
  std::string target;
  CodePurpose purpose;
};

struct ResetLookupRequest {
  std::string account;
};

struct ResetConfirmRequest {
  std::string account;
  std::string answer;
  std::string newPassword;
};

struct SecurityQuestionRequest {
  std::string password;
  std::string question;
  std::string answer;
};

inline constexpr size_t kMinPasswordChars = 6;
inline constexpr size_t kMaxPasswordBytes = 128;
inline constexpr size_t kMaxNicknameChars = 32;
inline constexpr size_t kMaxQuestionChars = 200;
inline constexpr size_t kMaxAnswerChars = 100;
inline constexpr const char* kDefaultSecurityQuestion = "你的第一本书主角叫什么名字？";

Result<PasswordLoginRequest> parsePasswordLogin(const nlohmann::json& body);
Result<CodeLoginRequest> parseCodeLogin(const nlohmann::json& body);
Result<RegisterRequest> parseRegister(const nlohmann::json& body);
Result<SendCodeRequest> parseSendCode(const nlohmann::json& body, CodeChannel channel);
Result<ResetLookupRequest> parseResetLookup(const nlohmann::json& body);
Result<ResetConfirmRequest> parseResetConfirm(const nlohmann::json& body);
Result<SecurityQuestionRequest> parseSecurityQuestion(const nlohmann::json& body);

// Password rules for a new password (length, valid text).
std::optional<ApiError> checkNewPassword(const std::string& password);
// A trimmed nickname of 1 to 32 characters of valid text.
Result<std::string> checkNickname(const std::string& raw);
// Six digits after trimming.
Result<std::string> checkCode(const std::string& raw);
// The `email` or `phone` field of a code request, normalised and checked.
Result<std::string> channelTarget(const nlohmann::json& body, CodeChannel channel);

}  // namespace vellam
