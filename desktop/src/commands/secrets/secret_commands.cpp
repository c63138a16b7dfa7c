/*
 * Registers the three password commands over host.secrets. Each one first runs keyOf, which checks
 * the service against config.identifier, rejects an empty account and enforces a 512-byte account
 * limit. Store errors become failed calls carrying their text. A lookup that finds nothing is a
 * success with no value.
 */
#include "commands/secrets/secret_commands.hpp"

#include "core/json_args.hpp"

namespace vellam {
namespace {

// Both limits count bytes, not characters: a 200-character account in three-byte UTF-8 characters
// is 600 bytes and is refused.
constexpr std::size_t kMaxAccountBytes = 512;
constexpr std::size_t kMaxSecretBytes = 4096;

// The checked {service, account} pair; throws ArgumentError with the reason.
std::pair<std::string, std::string> keyOf(const CommandCall& call, const AppConfig& config) {
  std::string service = requireString(call.args, "service");
  // The service must equal the configured identifier exactly; anything else throws before the
  // account is even read.
  if (service != config.identifier) throw ArgumentError("不支持的服务名：" + service + "（只能是 " + config.identifier + "）");
  std::string account = requireString(call.args, "account");
  if (account.empty()) throw ArgumentError("账号不能为空");
  if (account.size() > kMaxAccountBytes) throw ArgumentError("账号过长");
  return {std::move(service), std::move(account)};
}

}  // namespace

void registerSecretCommands(CommandRegistry& registry, HostServices& host) {
  const auto get = [&host](const CommandCall& call) {
    const auto [service, account] = keyOf(call, host.config);
    SecretLookup found = host.secrets.get(service, account);
    if (!found.ok()) return CommandResult::failure(found.error);
    return found.secret ? CommandResult::success(std::move(*found.secret)) : CommandResult::success();
  };
  // Only secret_get is registered as Secret; the other two commands answer no value.
  registry.add("secret_get", get, ResultPrivacy::Secret);
  registry.add("secret_set", [&host](const CommandCall& call) {
    const auto [service, account] = keyOf(call, host.config);
    const std::string secret = requireString(call.args, "secret");
    // Checked after keyOf, so a bad service or account is reported first. An over-long secret
    // yields a failure result rather than an ArgumentError.
    if (secret.size() > kMaxSecretBytes) return CommandResult::failure("密码过长");
    if (auto error = host.secrets.set(service, account, secret)) return CommandResult::failure(*error);
    return CommandResult::success();
  });
  registry.add("secret_delete", [&host](const CommandCall& call) {
    const auto [service, account] = keyOf(call, host.config);
    if (auto error = host.secrets.remove(service, account)) return CommandResult::failure(*error);
    return CommandResult::success();
  });
}

}  // namespace vellam
