#include "platform/gtk/host.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <iostream>

#include "commands/host_services.hpp"
#include "core/app_config.hpp"
#include "core/command_router.hpp"
#include "core/csp.hpp"
#include "core/grants.hpp"
#include "core/startup.hpp"
#include "platform/gtk/command_channel.hpp"
#include "platform/gtk/dialogs.hpp"
#include "platform/gtk/embedded.hpp"
#include "platform/gtk/libsecret_store.hpp"
#include "platform/gtk/page_schemes.hpp"
#include "platform/gtk/paths.hpp"
#include "platform/gtk/process_clock.hpp"
#include "platform/gtk/scheduler.hpp"
#include "platform/gtk/window_system.hpp"

namespace vellam::gtk {
namespace {

constexpr unsigned kCommandWorkers = 4;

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

GdkPixbuf* loadPng(std::span<const std::uint8_t> bytes) {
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

void setDefaultIcon() {
  GList* icons = nullptr;
  for (auto bytes : {embeddedIcon128(), embeddedIcon256()}) {
    if (GdkPixbuf* icon = loadPng(bytes)) icons = g_list_append(icons, icon);
  }
  if (icons) gtk_window_set_default_icon_list(icons);
  g_list_free_full(icons, g_object_unref);
}

}  // namespace

int runHost(const CommandLine& options, const RegisterCommands& registerCommands) {
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) {
    fatal("无法连接到 X11 图形界面（请检查 DISPLAY）", false);
    return 1;
  }
  g_set_prgname("com.vellam.studio");
  g_set_application_name("栖文");

  const AppConfig& config = appConfig();
  const AppPaths paths = userPaths(config);

  SchemeState schemes;
  schemes.config = &config;
  schemes.paths = &paths;
  schemes.csp = buildCsp(config, webKitGtkSources(config));
  if (options.pageRoot) {
    schemes.pages = std::make_unique<FolderPages>(*options.pageRoot);
    schemes.noCache = true;
  } else {
    auto pack = PagePack::open(embeddedPagePack());
    if (!pack) {
      fatal("内置页面文件已损坏", true);
      return 1;
    }
    schemes.pages = std::make_unique<PackedPages>(*std::move(pack));
  }

  AutomationLog log;
  if (options.automationLog && !log.open(*options.automationLog)) {
    fatal("无法写入日志文件：" + *options.automationLog, false);
    return 1;
  }

  WebKitWebContext* context = createWebContext(schemes);
  GtkScheduler scheduler(kCommandWorkers);
  CommandRegistry registry;
  CommandRouter router(registry, defaultGrantPatterns(), config.appOrigin);
  CommandChannel channel(router, scheduler, log);

  HostWindowEnv env;
  env.context = context;
  env.config = &config;
  env.hostApiScript = std::string(embeddedHostApiScript());
  env.developerMode = options.pageRoot.has_value();
  env.log = options.automationLog ? &log : nullptr;
  env.onMessage = [&channel](HostWindow& w, const std::string& json, JSCContext* ctx, WebKitScriptMessageReply* r) {
    channel.handle(w, json, ctx, r);
  };
  GtkWindowSystem windows(scheduler, env);
  windows.setOnWindowGone([&config](const std::string& label) {
    if (label == config.mainLabel) gtk_main_quit();
  });
  GtkDialogs dialogs(scheduler);
  dialogs.setParentLookup([&windows](const std::string& label) { return windows.nativeWindow(label); });

  const char* traceEnv = std::getenv("VELLAM_TRACE_STARTUP");
  StartupTrace trace(traceEnv && std::string(traceEnv) == "1", processUptimeMs);
  LibsecretStore secrets;
  const TestFaults faults(options.testFaults);
  LaunchRaise launchRaise;
  HostServices services{config, paths, windows, scheduler, dialogs, trace, secrets, faults, &launchRaise};
  registerCommands(registry, services);

  setDefaultIcon();
  if (auto error = startMainWindow(config, windows, scheduler, &launchRaise)) {
    fatal(*error, true);
    return 1;
  }
  gtk_main();

  scheduler.shutDown();
  g_object_unref(context);
  return 0;
}

}  // namespace vellam::gtk
