/*
 * Starts the host process. It initialises GTK on X11 only and builds the page schemes: a folder of
 * pages with caching off when a page root is given, otherwise the embedded pack. It then creates
 * the web context, a four-worker scheduler, the command registry and router, and the window
 * system, and registers every command group against one HostServices object. Finally it sets the
 * icon, starts the main window and runs the GTK loop until the main window goes away. Page
 * messages flow from each HostWindow through CommandChannel, which checks them, runs them on the
 * pool and answers on the UI loop.
 */
#include "platform/gtk/app.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <iostream>

#include "export_project/export_commands.hpp"
#include "import_folder/import_commands.hpp"
#include "lib/app_config.hpp"
#include "lib/command_router.hpp"
#include "lib/csp.hpp"
#include "lib/grants.hpp"
#include "lib/host_commands.hpp"
#include "lib/host_services.hpp"
#include "lib/secret_token.hpp"
#include "lib/startup.hpp"
#include "lib/window_commands.hpp"
#include "platform/gtk/dialogs.hpp"
#include "platform/gtk/embedded.hpp"
#include "platform/gtk/page_schemes.hpp"
#include "platform/gtk/paths.hpp"
#include "platform/gtk/scheduler.hpp"
#include "platform/gtk/window_system.hpp"
#include "retreat/retreat_commands.hpp"
#include "secrets/libsecret_store.hpp"
#include "secrets/secret_commands.hpp"
#include "theme_bg/theme_commands.hpp"

namespace vellam::gtk {
namespace {

constexpr unsigned kCommandWorkers = 4;

// Always writes the reason to stderr. It also shows a blocking error dialog, but only when `gui`
// is set; callers pass false when GTK itself could not start.
void fatal(const std::string& reason, bool gui) {
  const std::string text = "栖文无法启动：" + reason;
  std::cerr << text << std::endl;
  if (!gui) return;
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s",
                                             text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "栖文");
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

// The loader owns the pixbuf it hands back, so an extra reference is taken before the loader is
// dropped, and the caller owns the result. Any decode failure gives nullptr.
GdkPixbuf* load_png(std::span<const std::uint8_t> bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  GdkPixbuf* pixbuf = nullptr;
  if (loader && gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf) g_object_ref(pixbuf);
  }
  if (loader) g_object_unref(loader);
  return pixbuf;
}

// Icons that fail to decode are skipped, and if none decode the default icon list is left alone.
// The list's own references are released afterwards, because GTK keeps its own copy.
void set_default_icon() {
  GList* icons = nullptr;
  for (auto bytes : {embedded_icon_128(), embedded_icon_256()}) {
    if (GdkPixbuf* icon = load_png(bytes)) icons = g_list_append(icons, icon);
  }
  if (icons) gtk_window_set_default_icon_list(icons);
  g_list_free_full(icons, g_object_unref);
}

// Commands arriving from pages: checked on the main loop, run on the worker pool, answered on
// the main loop.
class CommandChannel {
 public:
  // Holds references only, so the router, scheduler and log must outlive every pending command.
  CommandChannel(const CommandRouter& router, GtkScheduler& scheduler, AutomationLog& log)
      : router_(router), scheduler_(scheduler), log_(log) {}

  // A message that fails to parse is answered at once under the name "-". A refused message is
  // logged and answered at once. Only accepted calls reach the pool. The caller's identity for the
  // router is the window label, its current URI and whether the message token equals the window's
  // own token.
  void handle(HostWindow& window, const std::string& json, JSCContext* context, WebKitScriptMessageReply* reply) {
    ParsedMessage parsed = parse_command_message(json);
    if (!parsed.message) {
      answer(window.label(), "-", CommandResult::failure(parsed.error), context, reply);
      return;
    }
    CommandMessage& message = *parsed.message;
    const CallerIdentity caller{window.label(), window.current_uri(), tokens_equal(message.token, window.token())};
    if (auto refusal = router_.refusal(caller, message.cmd)) {
      log_.write("refused", window.label(), message.cmd + " " + *refusal);
      answer(window.label(), message.cmd, CommandResult::failure(*refusal), context, reply);
      return;
    }
    CommandCall call{message.cmd, std::move(message.args), window.label()};
    // The answer comes in a later loop iteration, so the context and reply get extra references
    // that are dropped only after answer() has run.
    g_object_ref(context);
    webkit_script_message_reply_ref(reply);
    // The command runs on a worker, and its result is posted back to the UI loop, where the
    // WebKitGTK reply objects are used.
    scheduler_.run_in_pool([this, call = std::move(call), context, reply] {
      CommandResult result = router_.run(call);
      scheduler_.post_to_ui([this, label = call.caller_label, name = call.name, result = std::move(result), context,
                             reply] {
        answer(label, name, result, context, reply);
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
      });
    });
  }

 private:
  // Every outcome, success or failure, goes back to the page as the reply_json text in a string.
  // Only the log copy of a successful secret command is replaced by a fixed hidden value.
  void answer(const std::string& label, const std::string& name, const CommandResult& result, JSCContext* context,
              WebKitScriptMessageReply* reply) {
    const std::string text = reply_json(result);
    if (log_.enabled()) {
      // A remembered password must never reach a file.
      const bool hide = result.ok && is_secret_command(name);
      log_.write("command", label, name + " " + (hide ? R"({"ok":true,"value":"<hidden>"})" : text));
    }
    JSCValue* value = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  }

  const CommandRouter& router_;
  GtkScheduler& scheduler_;
  AutomationLog& log_;
};

}  // namespace

// Returns 1 on any start-up failure and 0 after the GTK loop ends.
int run_host(const CommandLine& options) {
  // Only the X11 backend is allowed. If initialisation fails there is no display, so the error
  // goes to stderr only.
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) {
    fatal("无法连接到 X11 图形界面（请检查 DISPLAY）", false);
    return 1;
  }
  g_set_prgname("com.vellam.studio");
  g_set_application_name("栖文");

  const AppConfig& config = app_config();
  const AppPaths paths = user_paths(config);

  SchemeState schemes;
  schemes.config = &config;
  schemes.paths = &paths;
  schemes.csp = build_csp(config, webkitgtk_sources(config));
  if (options.page_root) {
    schemes.pages = std::make_unique<FolderPages>(*options.page_root);
    schemes.no_cache = true;
  } else {
    auto pack = PagePack::open(embedded_page_pack());
    if (!pack) {
      fatal("内置页面文件已损坏", true);
      return 1;
    }
    schemes.pages = std::make_unique<PackedPages>(*std::move(pack));
  }

  AutomationLog log;
  if (options.automation_log && !log.open(*options.automation_log)) {
    fatal("无法写入日志文件：" + *options.automation_log, false);
    return 1;
  }

  // The router refers to the registry, which is filled below. The channel refers to the router,
  // and env.on_message captures the channel by reference, so all these locals must live until
  // gtk_main returns.
  WebKitWebContext* context = create_web_context(schemes);
  GtkScheduler scheduler(kCommandWorkers);
  CommandRegistry registry;
  CommandRouter router(registry, default_grant_patterns(), config.app_origin);
  CommandChannel channel(router, scheduler, log);

  HostWindowEnv env;
  env.context = context;
  env.config = &config;
  env.host_api_script = std::string(embedded_host_api_script());
  env.developer_mode = options.page_root.has_value();
  env.log = options.automation_log ? &log : nullptr;
  env.on_message = [&channel](HostWindow& w, const std::string& json, JSCContext* ctx, WebKitScriptMessageReply* r) {
    channel.handle(w, json, ctx, r);
  };
  GtkWindowSystem windows(scheduler, env);
  // Only the main window going away ends the loop; other windows can close freely.
  windows.set_on_window_gone([&config](const std::string& label) {
    if (label == config.main_label) gtk_main_quit();
  });
  GtkDialogs dialogs(scheduler);
  // A picker's parent is looked up by label at the moment the picker opens.
  dialogs.set_parent_lookup([&windows](const std::string& label) { return windows.native_window(label); });

  const char* trace_env = std::getenv("VELLAM_TRACE_STARTUP");
  // Start-up tracing is on only when VELLAM_TRACE_STARTUP is exactly "1".
  StartupTrace trace(trace_env && std::string(trace_env) == "1", process_uptime_ms);
  LibsecretStore secrets;
  const TestFaults faults(options.test_faults);
  LaunchRaise launch_raise;
  // Every command group gets the same services object, which refers to locals that live until
  // run_host returns.
  HostServices services{config, paths, windows, scheduler, dialogs, trace, secrets, faults, &launch_raise};
  register_window_commands(registry, services);
  register_host_commands(registry, services);
  register_export_project_commands(registry, services);
  register_import_folder_commands(registry, services);
  register_retreat_commands(registry, services);
  register_secrets_commands(registry, services);
  register_theme_bg_commands(registry, services);

  set_default_icon();
  // A failure here returns an error text, which is shown in a dialog before exiting with 1.
  if (auto error = start_main_window(config, windows, scheduler, &launch_raise)) {
    fatal(*error, true);
    return 1;
  }
  gtk_main();

  // Workers are stopped before the web context is released.
  scheduler.shut_down();
  g_object_unref(context);
  return 0;
}

}  // namespace vellam::gtk
