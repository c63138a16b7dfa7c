/*
 * Issues, delivers and checks verification codes on top of AuthRepository. requireChannel,
 * throttle and issue serve a send, and verify serves the later check of the same target and
 * purpose. The plain code exists only in memory during issue. The repository stores its HMAC under
 * key_, so verify must hash the guess with the same key, target and purpose. Settings decide the
 * limits, the code lifetime and whether the local mode sends codes to the log instead of the
 * mailer.
 */
#include "auth/code_service.hpp"

#include "auth/crypto.hpp"
#include "auth/rate_limiter.hpp"
#include "common/log.hpp"
#include "common/time.hpp"

namespace vellam {
namespace {

// checkCode in requests.cpp accepts only six-digit codes, so the two must change together.
constexpr int kCodeDigits = 6;

// The wait is carried both in the message text and in retryAfter, so the client can read it either
// way.
ApiError tooFrequent(int64_t retryAfter) {
  ApiError e = apiError(429, "send_throttled", "验证码发送过于频繁，请 " + std::to_string(retryAfter) + " 秒后再试");
  e.retryAfter = retryAfter;
  return e;
}

}  // namespace

CodeService::CodeService(AuthRepository& repo, const Settings& settings, std::unique_ptr<Mailer> mailer, std::string codeKey)
    : repo_(repo), settings_(settings), mailer_(std::move(mailer)), key_(std::move(codeKey)) {}

bool CodeService::channelEnabled(CodeChannel channel) const {
  // In the local mode every channel counts as enabled, phone included. Otherwise only e-mail is
  // enabled, and only when a mailer was supplied.
  if (settings_.localCodes) return true;
  return channel == CodeChannel::Email && mailer_ != nullptr;
}

std::optional<ApiError> CodeService::requireChannel(CodeChannel channel) const {
  if (channelEnabled(channel)) return std::nullopt;
  if (channel == CodeChannel::Email)
    return apiError(503, "channel_disabled", "邮箱验证码通道未开启", "服务未配置发信邮箱");
  return apiError(503, "sms_not_configured", "手机验证码通道未开启", "服务未配置短信通道，请使用邮箱");
}

std::optional<ApiError> CodeService::throttle(const std::string& target, const std::string& ip) {
  const int64_t now = nowMs();
  const auto& perTarget = settings_.sendPerTarget;
  const auto& perAddress = settings_.sendPerAddress;
  // Both counters are hit before either is judged, so a send refused by one limit still counts
  // against the other. With 5 per 600 s, the sixth hit within the window is refused, and the wait
  // reported is the larger of the two.
  const auto t = decideAfterHit(perTarget, repo_.hitCounter(rateBucket("send.target", target), now,
                                                             perTarget.windowSeconds * 1000), now);
  const auto a = decideAfterHit(perAddress, repo_.hitCounter(rateBucket("send.address", ip), now,
                                                              perAddress.windowSeconds * 1000), now);
  if (t.allowed && a.allowed) return std::nullopt;
  return tooFrequent(std::max(t.retryAfterSeconds, a.retryAfterSeconds));
}

Result<nlohmann::json> CodeService::issue(CodeChannel channel, const std::string& target, const std::string& purpose) {
  const int64_t now = nowMs();
  // The code is stored before delivery and dropped again below if the mail fails.
  const std::string code = crypto::randomDigits(kCodeDigits);
  const int64_t id = repo_.issueCode(target, purpose, crypto::codeHash(key_, target, purpose, code), now,
                                     now + settings_.codeTtlSeconds * 1000);
  nlohmann::json reply = {{"ok", true}, {"expiresIn", settings_.codeTtlSeconds}};
  if (settings_.localCodes) {
    // The local single-user mode: the log is the delivery channel. The reply looks like any
    // other, so nothing in it tells a caller that codes are not really sent.
    log::info("local_code", {{"channel", channelName(channel)}, {"target", target}, {"purpose", purpose},
                             {"code", code}});
    return reply;
  }
  // Rounds the lifetime up to whole minutes for the mail text: 300 s gives 5, and 301 s gives 6.
  const std::string minutes = std::to_string((settings_.codeTtlSeconds + 59) / 60);
  // A null mailer counts as a failed send.
  const bool sent = mailer_ && mailer_->send(target, "栖文验证码",
                                             "你的栖文验证码是 " + code + "，" + minutes +
                                                 " 分钟内有效。\n如非本人操作，请忽略本邮件。\n");
  if (!sent) {
    // Removes the stored code so that no undelivered code stays valid.
    repo_.dropCode(id);
    return apiError(502, "mail_failed", "验证码邮件发送失败，请稍后再试");
  }
  return reply;
}

std::optional<ApiError> CodeService::verify(const std::string& target, const std::string& purpose,
                                            const std::string& code) {
  const int64_t now = nowMs();
  // Only the most recent code for the target and purpose is checked; issuing it retired the
  // earlier ones.
  const auto rec = repo_.latestCode(target, purpose);
  if (!rec) return apiError(400, "code_missing", "请先获取验证码");
  if (rec->consumedAt) return apiError(400, "code_used", "验证码已失效，请重新获取");
  if (rec->expiresAt <= now) return apiError(400, "code_expired", "验证码已过期，请重新获取");
  if (rec->attempts >= settings_.codeMaxAttempts)
    return apiError(400, "code_attempts_exceeded", "验证码错误次数过多，请重新获取");
  // The guess is counted before it is compared, in one statement, so concurrent
  // guesses never outnumber the limit.
  if (!repo_.takeCodeAttempt(rec->id, settings_.codeMaxAttempts))
    return apiError(400, "code_attempts_exceeded", "验证码错误次数过多，请重新获取");
  // Compares the hex HMACs in constant time, so timing does not reveal how much of the guess
  // matched.
  if (!crypto::equalConstantTime(rec->codeHash, crypto::codeHash(key_, target, purpose, code)))
    return apiError(400, "code_invalid", "验证码错误");
  // consumeCode fails when a concurrent request consumed the code after it was read, so only one
  // request succeeds per code.
  if (!repo_.consumeCode(rec->id, now)) return apiError(400, "code_used", "验证码已失效，请重新获取");
  return std::nullopt;
}

}  // namespace vellam
