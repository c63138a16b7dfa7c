/*
 * Runs the host process. It initialises GTK on X11 and builds the page schemes, web context,
 * scheduler, command router and channel, window system and dialogs. It hands the registry and
 * services to registerCommands, then shows the main window and runs the GTK loop. When start-up
 * tracing is on, each stage prints a mark to stderr and the main window's load milestones are
 * forwarded. Once the main page is ready, its own timing marks are read back and printed.
 * openDisplay and rootWindowHasProperty query the X11 display without initialising GTK.
 */
#include "platform/gtk/host.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <nlohmann/json.hpp>

#include "commands/host_services.hpp"
#include "core/app_config.hpp"
#include "core/command_router.hpp"
#include "core/csp.hpp"
#include "core/grants.hpp"
#include "core/startup.hpp"
#include "core/startup_trace.hpp"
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

// Always writes the reason to stderr. It also shows a blocking error dialog, but only when `gui`
// is set; the GTK-failure and log-file paths pass false.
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
// dropped. The caller owns the result, and any decode failure gives nullptr.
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

// Icons that fail to decode are skipped, and with none the default icon list is left alone. GTK
// keeps its own copy of the list, so the local references are released.
void setDefaultIcon() {
  GList* icons = nullptr;
  for (auto bytes : {embeddedIcon128(), embeddedIcon256()}) {
    if (GdkPixbuf* icon = loadPng(bytes)) icons = g_list_append(icons, icon);
  }
  if (icons) gtk_window_set_default_icon_list(icons);
  g_list_free_full(icons, g_object_unref);
}

// Empty lines are dropped, so a trace call that yields no text prints nothing.
void printTrace(const std::string& line) {
  if (!line.empty()) std::fprintf(stderr, "%s\n", line.c_str());
}

// The page's start-up: navigation timing and its own `vellam:` performance marks, stamped on the
// wall clock so the host can place them on its own timeline.
constexpr const char* kPageMarksScript = R"js((() => {
  const origin = performance.timeOrigin;
  const marks = [['navigation-start', 0]];
  const nav = performance.getEntriesByType('navigation')[0];
  if (nav) marks.push(['document-received', nav.responseEnd], ['dom-interactive', nav.domInteractive]);
  for (const m of performance.getEntriesByType('mark')) {
    if (m.name.startsWith('vellam:')) marks.push([m.name.slice(7), m.startTime]);
  }
  return marks.map(([name, t]) => [name, origin + t]);
})())js";

// Once the main page reports ready: prints its marks as "page-<name>", then the trace's end.
void readPageMarksWhenReady(StartupTrace& trace, GtkWindowSystem& windows, GtkScheduler& scheduler,
                            const std::string& mainLabel) {
  // trace, windows and scheduler are captured by reference and must outlive the page becoming
  // ready; mainLabel is copied. The mark read is posted to the UI loop rather than run inside the
  // ready callback.
  trace.setOnMainReady([&trace, &windows, &scheduler, mainLabel](long long ms) {
    printTrace(trace.markAt("boot-ready", ms));
    scheduler.postToUi([&trace, &windows, mainLabel] {
      HostWindow* window = windows.hostWindow(mainLabel);
      if (!window) return printTrace("startup-trace-end");
      // The script returns [name, wall-clock ms] pairs. For example, a page mark "vellam:editor"
      // at 120 ms after timeOrigin T becomes ["editor", T + 120] and is printed as "page-editor".
      window->evaluateJson(kPageMarksScript, [&trace](std::optional<std::string> json) {
        // The current wall-clock time is taken when the result arrives, so the trace can move
        // wall-clock stamps onto its own timeline.
        const double nowEpochMs = static_cast<double>(g_get_real_time()) / 1000.0;
        // Parsing never throws. A failed evaluation becomes "[]", and unparsable text becomes a
        // discarded value that is not an array. In both cases only the end line is printed.
        const auto marks = nlohmann::json::parse(json.value_or("[]"), nullptr, false);
        if (marks.is_array()) {
          for (const auto& m : marks) {
            // A malformed entry is skipped on its own, and the remaining marks still print.
            if (m.is_array() && m.size() == 2 && m[0].is_string() && m[1].is_number()) {
              printTrace(trace.markFromWallClock("page-" + m[0].get<std::string>(), m[1].get<double>(), nowEpochMs));
            }
          }
        }
        printTrace("startup-trace-end");
      });
    });
  });
}

}  // namespace

// Opens the display through GDK only, limited to X11, without initialising GTK.
bool openDisplay() {
  gdk_set_allowed_backends("x11");
  return gdk_init_check(nullptr, nullptr);
}

// Reads at most one unit of the property, only to test presence; a missing property comes back
// with type GDK_NONE. Without a root window the answer is false.
bool rootWindowHasProperty(const char* name) {
  GdkWindow* root = gdk_get_default_root_window();
  if (!root) return false;
  GdkAtom type = GDK_NONE;
  gint format = 0;
  gint length = 0;
  guchar* data = nullptr;
  const bool present = gdk_property_get(root, gdk_atom_intern(name, FALSE), GDK_NONE, 0, 1, FALSE, &type, &format,
                                        &length, &data) &&
                       type != GDK_NONE;
  g_free(data);
  return present;
}

// The trace is built first, so "host-start" is stamped before GTK initialisation.
int runHost(const CommandLine& options, const RegisterCommands& registerCommands) {
  const char* traceEnv = std::getenv("VELLAM_TRACE_STARTUP");
  StartupTrace trace(traceEnv && std::string(traceEnv) == "1", processUptimeMs);
  printTrace(trace.mark("host-start"));
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) {
    fatal("无法连接到 X11 图形界面（请检查 DISPLAY）", false);
    return 1;
  }
  printTrace(trace.mark("gtk-init"));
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
  printTrace(trace.mark("web-context"));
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
  // The milestone listener is set only when tracing. HostWindow hooks its map and first-draw
  // signals only when this listener exists.
  if (trace.enabled()) {
    env.onMilestone = [&trace, &config](const std::string& label, const char* milestone) {
      if (label == config.mainLabel) printTrace(trace.mark(milestone));
    };
  }
  GtkWindowSystem windows(scheduler, env);
  windows.setOnWindowGone([&config](const std::string& label) {
    if (label == config.mainLabel) gtk_main_quit();
  });
  GtkDialogs dialogs(scheduler);
  dialogs.setParentLookup([&windows](const std::string& label) { return windows.nativeWindow(label); });

  // The ready callback is installed before the main window starts, so it is in place before the
  // main page loads.
  if (trace.enabled()) readPageMarksWhenReady(trace, windows, scheduler, config.mainLabel);
  LibsecretStore secrets;
  const TestFaults faults(options.testFaults);
  LaunchRaise launchRaise;
  HostServices services{config, paths, windows, scheduler, dialogs, trace, secrets, faults, &launchRaise};
  // registerCommands fills the registry that the router already refers to.
  registerCommands(registry, services);

  setDefaultIcon();
  if (auto error = startMainWindow(config, windows, scheduler, &launchRaise)) {
    fatal(*error, true);
    return 1;
  }
  printTrace(trace.mark("window-shown"));
  gtk_main();

  // Workers are stopped before the web context is released.
  scheduler.shutDown();
  g_object_unref(context);
  return 0;
}

}  // namespace vellam::gtk
