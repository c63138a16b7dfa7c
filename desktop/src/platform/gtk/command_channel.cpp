/*
 * Checks each page message, runs accepted commands on the scheduler's pool and answers on the UI
 * loop. Parse errors and refusals are answered at once and never touch the pool. Whether a result
 * must be hidden from the log is asked of the router's registry, by command name.
 */
#include "platform/gtk/command_channel.hpp"

#include "core/secret_token.hpp"

namespace vellam::gtk {

void CommandChannel::handle(HostWindow& window, const std::string& json, JSCContext* context,
                            WebKitScriptMessageReply* reply) {
  ParsedMessage parsed = parseCommandMessage(json);
  if (!parsed.message) {
    answer(window.label(), "-", CommandResult::failure(parsed.error), context, reply);
    return;
  }
  CommandMessage& message = *parsed.message;
  const CallerIdentity caller{window.label(), window.currentUri(), tokensEqual(message.token, window.token())};
  if (auto refusal = router_.refusal(caller, message.cmd)) {
    log_.write("refused", window.label(), message.cmd + " " + *refusal);
    answer(window.label(), message.cmd, CommandResult::failure(*refusal), context, reply);
    return;
  }
  CommandCall call{message.cmd, std::move(message.args), window.label()};
  // These references keep the context and reply alive across the trip to the pool and back; the
  // posted answer releases them right after replying.
  g_object_ref(context);
  webkit_script_message_reply_ref(reply);
  scheduler_.runInPool([this, call = std::move(call), context, reply] {
    CommandResult result = router_.run(call);
    // The label and name are copied out of the call, so the answer does not depend on the call
    // object.
    scheduler_.postToUi([this, label = call.callerLabel, name = call.name, result = std::move(result), context, reply] {
      answer(label, name, result, context, reply);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  });
}

void CommandChannel::answer(const std::string& label, const std::string& name, const CommandResult& result,
                            JSCContext* context, WebKitScriptMessageReply* reply) {
  const std::string text = replyJson(result);
  if (log_.enabled()) {
    // A remembered password must never reach a file.
    const bool hide = result.ok && router_.registry().resultIsSecret(name);
    log_.write("command", label, name + " " + (hide ? R"({"ok":true,"value":"<hidden>"})" : text));
  }
  JSCValue* value = jsc_value_new_string(context, text.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

}  // namespace vellam::gtk
