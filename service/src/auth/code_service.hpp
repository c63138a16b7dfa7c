#pragma once
// Verification codes: issuing (rate-limited per target and per address),
// delivery by e-mail or, in the local mode, into the service log, and checking
// with expiry and an attempt limit. Codes are stored only as keyed hashes and
// never appear in a reply.
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "auth/auth_repository.hpp"
#include "auth/mailer.hpp"
#include "auth/requests.hpp"
#include "common/settings.hpp"

namespace vellam {

class CodeService {
 public:
  CodeService(AuthRepository& repo, const Settings& settings, std::unique_ptr<Mailer> mailer, std::string codeKey);

  bool channelEnabled(CodeChannel channel) const;
  // A 503 naming the channel when it is off.
  std::optional<ApiError> requireChannel(CodeChannel channel) const;
  // Counts the send against both limits; a 429 with retry_after when over.
  std::optional<ApiError> throttle(const std::string& target, const std::string& ip);
  // Issues and delivers a code; the reply body for the client on success.
  Result<nlohmann::json> issue(CodeChannel channel, const std::string& target, const std::string& purpose);
  // Consumes the code when it is right; otherwise the reason it is not.
  std::optional<ApiError> verify(const std::string& target, const std::string& purpose, const std::string& code);

 private:
  AuthRepository& repo_;
  const Settings& settings_;
  std::unique_ptr<Mailer> mailer_;
  std::string key_;
};

}  // namespace vellam
