#pragma once
// Host commands: a registry of named handlers and the router that decides whether a page may
// call them and runs them. Results are JSON, failures plain text; nothing a handler throws
// leaves `run`.
//
// A page sends {cmd, args, token}. The router accepts it only when the token is the calling
// window's own secret, the page's address is on the application's origin and the window's
// label matches a grant pattern.
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellam {

struct CommandResult {
  bool ok = true;
  nlohmann::json value;  // the result when ok
  std::string error;     // the failure text otherwise

  static CommandResult success(nlohmann::json v = nullptr) { return {true, std::move(v), {}}; }
  static CommandResult failure(std::string text) { return {false, nullptr, std::move(text)}; }
};

struct CommandCall {
  std::string name;
  nlohmann::json args = nlohmann::json::object();
  std::string caller_label;  // the window whose page made the call
};

using CommandHandler = std::function<CommandResult(const CommandCall&)>;

class CommandRegistry {
 public:
  // Adding a name twice is a programming error and throws std::logic_error.
  void add(std::string name, CommandHandler handler);
  const CommandHandler* find(std::string_view name) const;
  std::vector<std::string> names() const;

 private:
  std::map<std::string, CommandHandler, std::less<>> handlers_;
};

// A command message as the page's injected script sends it.
struct CommandMessage {
  std::string cmd;
  nlohmann::json args = nlohmann::json::object();
  std::string token;
};

struct ParsedMessage {
  std::optional<CommandMessage> message;
  std::string error;  // set when message is empty
};

ParsedMessage parse_command_message(std::string_view json_text);

// What the host knows about the sender of a message.
struct CallerIdentity {
  std::string label;       // label of the window the message came from
  std::string page_url;    // the window's current top-level address
  bool token_valid = false;
};

class CommandRouter {
 public:
  CommandRouter(const CommandRegistry& registry, std::vector<std::string> grant_patterns,
                std::string app_origin);

  // The refusal text when the caller may not run `command`, nullopt when it may.
  std::optional<std::string> refusal(const CallerIdentity& caller, std::string_view command) const;

  // Runs an admitted call. Exceptions from the handler become failures with their text.
  CommandResult run(const CommandCall& call) const;

 private:
  const CommandRegistry& registry_;
  std::vector<std::string> grant_patterns_;
  std::string app_origin_;
};

// The reply sent to the page: {"ok":true,"value":...} or {"ok":false,"error":"..."}.
std::string reply_json(const CommandResult& result);

}  // namespace vellam
