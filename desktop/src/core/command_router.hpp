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
  std::string callerLabel;  // the window whose page made the call
};

using CommandHandler = std::function<CommandResult(const CommandCall&)>;

// How a command's result may be treated beyond answering the page.
enum class ResultPrivacy {
  Loggable,
  Secret,  // never written to any log (a remembered password)
};

class CommandRegistry {
 public:
  // Adding a name twice is a programming error and throws std::logic_error.
  void add(std::string name, CommandHandler handler, ResultPrivacy privacy = ResultPrivacy::Loggable);
  const CommandHandler* find(std::string_view name) const;
  std::vector<std::string> names() const;
  // False for unknown names.
  bool resultIsSecret(std::string_view name) const;

 private:
  struct Entry {
    CommandHandler handler;
    ResultPrivacy privacy = ResultPrivacy::Loggable;
  };
  std::map<std::string, Entry, std::less<>> commands_;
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

ParsedMessage parseCommandMessage(std::string_view json_text);

// What the host knows about the sender of a message.
struct CallerIdentity {
  std::string label;       // label of the window the message came from
  std::string pageUrl;     // the window's current top-level address
  bool tokenValid = false;
};

class CommandRouter {
 public:
  CommandRouter(const CommandRegistry& registry, std::vector<std::string> grantPatterns, std::string appOrigin);

  // The refusal text when the caller may not run `command`, nullopt when it may.
  std::optional<std::string> refusal(const CallerIdentity& caller, std::string_view command) const;

  // Runs an admitted call. Exceptions from the handler become failures with their text.
  CommandResult run(const CommandCall& call) const;

  const CommandRegistry& registry() const { return registry_; }

 private:
  const CommandRegistry& registry_;
  std::vector<std::string> grantPatterns_;
  std::string appOrigin_;
};

// The reply sent to the page: {"ok":true,"value":...} or {"ok":false,"error":"..."}.
std::string replyJson(const CommandResult& result);

}  // namespace vellam
