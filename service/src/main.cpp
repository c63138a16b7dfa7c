// vellam-service: the maker's HTTP service, and its admin command.
//   vellam-service [settings]                 serve
//   vellam-service [settings] admin <command> change stored configuration
#include <curl/curl.h>
#include <signal.h>
#include <sodium.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <iostream>
#include <thread>

#include "admin/admin_commands.hpp"
#include "app/domains.hpp"
#include "common/log.hpp"
#include "common/settings.hpp"
#include "common/time.hpp"
#include "db/migrations.hpp"
#include "http/server.hpp"

// The process environment, handed to loadSettings so VELLAM_ variables can supply settings.
extern char** environ;

namespace {

using namespace vellam;

// Printed for --help or -h, and after any settings error that exits with code 2.
constexpr const char* kUsage = R"(用法：vellam-service [设置参数]              启动服务
      vellam-service [设置参数] admin <命令>  管理配置（admin help 查看命令）
设置参数（也可写在 --config 指定的 JSON 文件中，或以 VELLAM_ 开头的环境变量给出）：
  --listen HOST:PORT        监听地址，默认 127.0.0.1:8787（端口 0 表示任选空闲端口）
  --data-dir DIR            数据目录，默认 ~/.local/share/vellam-service
  --database-url URL        postgresql://... 或 SQLite 文件路径（默认数据目录下 vellam.db）
  --local-codes             验证码写入服务日志而不发出（本机开发用）
  --smtp-url URL --smtp-from ADDR [--smtp-username U --smtp-password P]
  --cors-origins LIST       除 vellam://app 外允许的网页来源，逗号分隔
  --revoke-other-sessions   新登入使其他设备的会话失效
  --code-ttl-seconds N  --code-max-attempts N  --session-ttl-days N  --code-secret KEY
  --rate-send-target N/SEC  --rate-send-address N/SEC  --rate-login-account N/SEC
  --rate-login-address N/SEC  --rate-reset-account N/SEC  --rate-reset-address N/SEC
  --max-body-bytes N  --threads N  --trust-forwarded-for
  --idle-timeout-seconds N  --head-timeout-seconds N  --body-timeout-seconds N
  --sync-enabled true|false  --sync-max-projects N  --sync-max-user-bytes N（云同步开关与每个账号的配额）
  --rate-ai-user N/SEC      每个账号调用 AI 的频率上限，默认 30/60
  --ai-upstream-idle-seconds N  --ai-upstream-max-seconds N（AI 上游无数据多久、最长多久即放弃）
)";

// For SQLite, the database file's parent is created too; a bare file name has an empty parent and
// resolves against the working directory.
void prepareStorage(const Settings& s) {
  std::filesystem::create_directories(s.dataDir);
  if (!s.usesPostgres()) {
    const auto parent = std::filesystem::path(s.databaseUrl).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent);
  }
}

// Every open connection holds a descriptor; take all the system allows.
void raiseDescriptorLimit() {
  rlimit limit{};
  // Only the soft limit is raised, up to the hard limit; if getrlimit or setrlimit fails, the
  // current limit stays.
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// Runs on one leased connection before anything else uses the database, logging each migration
// that db::migrate reports as applied.
void migrateNow(db::Pool& pool) {
  auto c = pool.lease();
  for (const auto& d : db::migrate(*c)) log::info("migrated", {{"migration", d}});
}

int serve(const Settings& settings) {
  // Signals are taken by one waiting thread; block them everywhere else first.
  // A shell may start us with SIGINT ignored (background jobs); ignored signals never arrive.
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Blocked before any thread starts, so every thread below inherits the mask and only sigwait in
  // signalWaiter consumes SIGINT or SIGTERM.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // A write to a closed peer then fails with an error instead of ending the process.
  signal(SIGPIPE, SIG_IGN);
  raiseDescriptorLimit();

  db::Pool pool(settings.databaseUrl, static_cast<size_t>(settings.threads) + 1);
  migrateNow(pool);
  Repositories repos(pool);
  Services services(repos, settings);
  Router router;
  services.registerRoutes(router);
  HttpServer server(settings, router);

  // The returned port differs from settings.port when port 0 asks for any free port.
  const int port = server.bind();
  if (port < 0) {
    log::error("listen_failed", {{"host", settings.host}, {"port", settings.port}});
    return 1;
  }
  log::info("listening", {{"host", settings.host}, {"port", port},
                          {"database", settings.usesPostgres() ? "postgresql" : "sqlite"},
                          {"localCodes", settings.localCodes}});

  std::mutex mu;
  std::condition_variable cv;
  bool stopping = false;
  // Sets stopping under the mutex so housekeeping wakes and exits, then stops the server so run()
  // returns.
  std::thread signalWaiter([&] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    log::info("stopping", {{"signal", sig == SIGINT ? "SIGINT" : "SIGTERM"}});
    {
      std::lock_guard lock(mu);
      stopping = true;
    }
    cv.notify_all();
    server.stop();
  });
  std::thread housekeeping([&] {
    std::unique_lock lock(mu);
    // wait_for returns true only once stopping is set; otherwise, every ten minutes, the lock is
    // dropped around purgeExpired so setting stopping never waits on a purge, and a failed purge
    // is retried next round.
    while (!cv.wait_for(lock, std::chrono::minutes(10), [&] { return stopping; })) {
      lock.unlock();
      try {
        purgeExpired(repos, nowMs());
      } catch (const std::exception& e) {
        log::error("purge_failed", {{"reason", e.what()}});
      }
      lock.lock();
    }
  });

  server.run();
  {
    std::lock_guard lock(mu);
    // If run() ended without a signal, signalWaiter is still inside sigwait; a SIGTERM sent to
    // that thread stays pending because it is blocked, so sigwait returns and the waiter calls
    // stop() once more.
    if (!stopping) {
      stopping = true;
      pthread_kill(signalWaiter.native_handle(), SIGTERM);
    }
  }
  cv.notify_all();
  // Both threads capture locals by reference, so they are joined before this frame ends.
  signalWaiter.join();
  housekeeping.join();
  log::info("stopped");
  return 0;
}

// Admin commands run on a one-connection pool after migrating, and the command's result becomes
// the exit code.
int admin(const Settings& settings, const std::vector<std::string>& args) {
  db::Pool pool(settings.databaseUrl, 1);
  migrateNow(pool);
  Repositories repos(pool);
  AdminCommands commands;
  registerAdminGroups(commands, repos);
  return commands.run(args, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (std::find(args.begin(), args.end(), "--help") != args.end() ||
      std::find(args.begin(), args.end(), "-h") != args.end()) {
    std::cout << kUsage;
    return 0;
  }
  // The first literal admin token splits the arguments: tokens before it are settings, tokens
  // after it form the admin command.
  const auto adminAt = std::find(args.begin(), args.end(), "admin");
  const std::vector<std::string> settingArgs(args.begin(), adminAt);
  if (sodium_init() < 0 || curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    std::cerr << "初始化加密或网络库失败\n";
    return 1;
  }
  auto settings = loadSettings(settingArgs, environ);
  if (!settings) {
    std::cerr << settings.error().error << "\n" << kUsage;
    return 2;
  }
  // Set before prepareStorage so created directories and files are owner-only.
  umask(077);  // the data folder holds password and session hashes
  try {
    prepareStorage(*settings);
    if (adminAt != args.end()) return admin(*settings, std::vector<std::string>(adminAt + 1, args.end()));
    return serve(*settings);
  } catch (const std::exception& e) {
    log::error("fatal", {{"reason", e.what()}});
    return 1;
  }
}
