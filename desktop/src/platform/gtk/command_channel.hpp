#pragma once
// Commands arriving from pages: checked on the main loop, run on the worker pool, answered on
// the main loop. The automation log gets every answer except the results registered as secret.
#include <webkit2/webkit2.h>

#include <string>

#include "core/automation_log.hpp"
#include "core/command_router.hpp"
#include "platform/gtk/host_window.hpp"
#include "platform/gtk/scheduler.hpp"

namespace vellam::gtk {

class CommandChannel {
 public:
  CommandChannel(const CommandRouter& router, GtkScheduler& scheduler, AutomationLog& log)
      : router_(router), scheduler_(scheduler), log_(log) {}

  // The handler keeps its own references to `context` and `reply` until it has answered.
  void handle(HostWindow& window, const std::string& json, JSCContext* context, WebKitScriptMessageReply* reply);

 private:
  void answer(const std::string& label, const std::string& name, const CommandResult& result, JSCContext* context,
              WebKitScriptMessageReply* reply);

  const CommandRouter& router_;
  GtkScheduler& scheduler_;
  AutomationLog& log_;
};

}  // namespace vellam::gtk
