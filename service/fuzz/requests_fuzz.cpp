// libFuzzer target: request bodies through JSON parsing and every account
// request parser. Nothing may crash, hang or leak whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "auth/requests.hpp"
#include "http/json_body.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vellam;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto body = parseJsonObject(text);
  if (!body) return 0;
  const auto& j = body.value();
  (void)parsePasswordLogin(j);
  (void)parseCodeLogin(j);
  (void)parseRegister(j);
  (void)parseSendCode(j, CodeChannel::Email);
  (void)parseSendCode(j, CodeChannel::Phone);
  (void)parseResetLookup(j);
  (void)parseResetConfirm(j);
  (void)parseSecurityQuestion(j);
  if (auto s = stringField(j, "answer", "答案", 4096)) (void)normaliseAnswer(*s);
  return 0;
}
