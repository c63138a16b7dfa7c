/*
 * Keeps commands in an ordered map from name to handler and privacy, and parses a page's JSON text
 * into a CommandMessage. The router checks the caller and runs the handler, turning any exception
 * into a failure result. replyJson serializes that result for the page.
 */
#include "core/command_router.hpp"

#include <stdexcept>

#include "core/grants.hpp"
#include "core/url.hpp"

namespace vellam {

// Empty names or empty handlers are refused up front; emplace leaves an existing entry untouched,
// so a duplicate name throws instead of replacing the first handler.
void CommandRegistry::add(std::string name, CommandHandler handler, ResultPrivacy privacy) {
  if (name.empty() || !handler) throw std::logic_error("command needs a name and a handler");
  if (!commands_.emplace(name, Entry{std::move(handler), privacy}).second) {
    throw std::logic_error("command registered twice: " + name);
  }
}

// The transparent comparator std::less<> lets a string_view look up without building a
// std::string; std::map does not move nodes on insert, so the pointer survives later adds.
const CommandHandler* CommandRegistry::find(std::string_view name) const {
  const auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second.handler;
}

std::vector<std::string> CommandRegistry::names() const {
  std::vector<std::string> out;
  for (const auto& [name, _] : commands_) out.push_back(name);
  return out;
}

bool CommandRegistry::resultIsSecret(std::string_view name) const {
  const auto it = commands_.find(name);
  return it != commands_.end() && it->second.privacy == ResultPrivacy::Secret;
}

ParsedMessage parseCommandMessage(std::string_view json_text) {
  ParsedMessage parsed;
  // Parsing with exceptions off yields a discarded value on malformed text, so bad input becomes
  // an error rather than a throw.
  const auto doc = nlohmann::json::parse(json_text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    parsed.error = "命令格式无效";
    return parsed;
  }
  const auto cmd = doc.find("cmd");
  if (cmd == doc.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
    parsed.error = "命令格式无效：缺少命令名";
    return parsed;
  }
  CommandMessage message;
  message.cmd = cmd->get<std::string>();
  // A missing or null args keeps the default empty object, while any other non-object is refused;
  // a missing or non-string token leaves the token empty.
  if (const auto args = doc.find("args"); args != doc.end() && !args->is_null()) {
    if (!args->is_object()) {
      parsed.error = "命令参数必须是对象";
      return parsed;
    }
    message.args = *args;
  }
  if (const auto token = doc.find("token"); token != doc.end() && token->is_string()) {
    message.token = token->get<std::string>();
  }
  parsed.message = std::move(message);
  return parsed;
}

CommandRouter::CommandRouter(const CommandRegistry& registry, std::vector<std::string> grantPatterns,
                             std::string appOrigin)
    : registry_(registry), grantPatterns_(std::move(grantPatterns)), appOrigin_(std::move(appOrigin)) {}

std::optional<std::string> CommandRouter::refusal(const CallerIdentity& caller,
                                                  std::string_view command) const {
  // Checks run in order: token and origin, then the label grant, and only then whether the command
  // exists, so a caller that fails the first checks never gets the unknown-command text.
  if (!caller.tokenValid || originOf(caller.pageUrl) != appOrigin_) {
    return "拒绝调用：请求不是来自本应用的页面";
  }
  if (!labelGranted(caller.label, grantPatterns_)) {
    return "拒绝调用：窗口「" + caller.label + "」无权调用宿主命令";
  }
  if (!registry_.find(command)) return "未知命令：" + std::string(command);
  return std::nullopt;
}

CommandResult CommandRouter::run(const CommandCall& call) const {
  const CommandHandler* handler = registry_.find(call.name);
  if (!handler) return CommandResult::failure("未知命令：" + call.name);
  try {
    return (*handler)(call);
  } catch (const nlohmann::json::exception& e) {
    return CommandResult::failure(std::string("命令参数无效：") + e.what());
  } catch (const std::exception& e) {
    return CommandResult::failure(e.what());
  } catch (...) {
    return CommandResult::failure("命令执行失败：" + call.name);
  }
}

std::string replyJson(const CommandResult& result) {
  nlohmann::json reply;
  reply["ok"] = result.ok;
  if (result.ok) {
    reply["value"] = result.value;
  } else {
    reply["error"] = result.error;
  }
  // Replace invalid UTF-8 rather than throw: error texts may carry file names.
  return reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace vellam
