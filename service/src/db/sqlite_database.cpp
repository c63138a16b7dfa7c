// SQLite backend: one file, WAL journal, statements prepared once per connection.
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "db/database.hpp"

namespace vellam::db {
namespace {

constexpr int kCheckpointPages = 1000;  // SQLite's own threshold for folding the WAL back

// Folds the WAL back into the database file on a thread of its own. SQLite
// would otherwise do it inside the commit that crossed the threshold, and a
// checkpoint writes and syncs the whole WAL: a request that stores a long book
// would wait for the disk every time. One per database file in this process,
// with its own connection; it lives as long as a connection to the file does.
class Checkpointer {
 public:
  explicit Checkpointer(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw DbError("cannot open SQLite database " + path + ": " + msg);
    }
    sqlite3_busy_timeout(db_, 10000);
    thread_ = std::thread([this] { run(); });
  }

  ~Checkpointer() {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    cv_.notify_one();
    thread_.join();
    sqlite3_close(db_);
  }

  // From a commit (sqlite3_wal_hook), on the committing thread: only a signal.
  void due() {
    {
      std::lock_guard lock(mu_);
      due_ = true;
    }
    cv_.notify_one();
  }

  // The one checkpointer of `path`, started with the first connection to it.
  static std::shared_ptr<Checkpointer> of(const std::string& path) {
    static std::mutex registryMu;
    static std::map<std::string, std::weak_ptr<Checkpointer>> registry;
    std::lock_guard lock(registryMu);
    auto& slot = registry[path];
    auto existing = slot.lock();
    if (!existing) slot = existing = std::make_shared<Checkpointer>(path);
    return existing;
  }

 private:
  void run() {
    std::unique_lock lock(mu_);
    for (;;) {
      // A signal, or once a second in case another process filled the WAL.
      cv_.wait_for(lock, std::chrono::seconds(1), [this] { return due_ || stopping_; });
      if (stopping_) return;
      due_ = false;
      lock.unlock();
      // PASSIVE: never waits for readers or writers; what it cannot fold now waits for the next turn.
      sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      lock.lock();
    }
  }

  sqlite3* db_ = nullptr;
  std::mutex mu_;
  std::condition_variable cv_;
  bool due_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

class SqliteConnection final : public Connection {
 public:
  explicit SqliteConnection(const std::string& path) {
    const int rc = sqlite3_open_v2(path.c_str(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw DbError("cannot open SQLite database " + path + ": " + msg);
    }
    sqlite3_busy_timeout(db_, 10000);
    // The page size takes effect in a new database only (before WAL is on): long
    // project texts then span a quarter of the overflow pages.
    runScript("PRAGMA page_size=16384; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
    checkpointer_ = Checkpointer::of(path);
    sqlite3_wal_hook(
        db_,
        [](void* checkpointer, sqlite3*, const char*, int pages) {
          if (pages >= kCheckpointPages) static_cast<Checkpointer*>(checkpointer)->due();
          return SQLITE_OK;
        },
        checkpointer_.get());
  }

  ~SqliteConnection() override {
    for (auto& [sql, st] : cache_) sqlite3_finalize(st.stmt);
    sqlite3_close(db_);
  }

  Dialect dialect() const override { return Dialect::Sqlite; }

  Rows query(std::string_view sql, const std::vector<Value>& params) override {
    Statement& st = prepared(sql);
    sqlite3_stmt* stmt = st.stmt;
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    for (size_t i = 0; i < params.size() && i < st.slots.size(); ++i) {
      const int idx = st.slots[i];
      if (idx == 0) continue;
      const auto& v = params[i];
      if (auto n = std::get_if<int64_t>(&v)) sqlite3_bind_int64(stmt, idx, *n);
      else if (auto s = std::get_if<std::string>(&v))  // `params` outlives the statement's run: no copy
        sqlite3_bind_text(stmt, idx, s->data(), static_cast<int>(s->size()), SQLITE_STATIC);
      else sqlite3_bind_null(stmt, idx);
    }
    Rows rows;
    for (;;) {
      const int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        const int ext = sqlite3_extended_errcode(db_);
        std::string msg = sqlite3_errmsg(db_);
        sqlite3_reset(stmt);
        throw DbError("SQLite: " + msg,
                      ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_PRIMARYKEY);
      }
      Row row;
      const int n = sqlite3_column_count(stmt);
      for (int c = 0; c < n; ++c) {
        switch (sqlite3_column_type(stmt, c)) {
          case SQLITE_NULL: row.cols.emplace_back(nullptr); break;
          case SQLITE_INTEGER: row.cols.emplace_back(static_cast<int64_t>(sqlite3_column_int64(stmt, c))); break;
          default: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            row.cols.emplace_back(std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, c))));
          }
        }
      }
      rows.push_back(std::move(row));
    }
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);  // they point into `params`
    return rows;
  }

  void runScript(std::string_view sql) override {
    char* err = nullptr;
    if (sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      std::string msg = err ? err : "unknown error";
      sqlite3_free(err);
      throw DbError("SQLite: " + msg);
    }
  }

  // IMMEDIATE takes the write lock up front, so two writers never deadlock on upgrade.
  void begin() override { query("BEGIN IMMEDIATE", {}); }

 private:
  // A prepared statement and where each of $1, $2, ... binds in it (SQLite
  // numbers named parameters in order of appearance; 0 for one not used).
  struct Statement {
    sqlite3_stmt* stmt = nullptr;
    std::vector<int> slots;
  };

  Statement& prepared(std::string_view sql) {
    if (auto it = cache_.find(sql); it != cache_.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK)
      throw DbError("SQLite prepare: " + std::string(sqlite3_errmsg(db_)));
    Statement st{stmt, {}};
    for (int idx = 1; idx <= sqlite3_bind_parameter_count(stmt); ++idx) {
      const char* name = sqlite3_bind_parameter_name(stmt, idx);
      if (!name || name[0] != '$') continue;
      const size_t n = std::strtoul(name + 1, nullptr, 10);
      if (n == 0) continue;
      if (st.slots.size() < n) st.slots.resize(n, 0);
      st.slots[n - 1] = idx;
    }
    return cache_.emplace(std::string(sql), std::move(st)).first->second;
  }

  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, Statement, TextHash, std::equal_to<>> cache_;
  std::shared_ptr<Checkpointer> checkpointer_;  // after db_: the hook's target outlives the connection
};

}  // namespace

std::unique_ptr<Connection> connectSqlite(const std::string& path) {
  return std::make_unique<SqliteConnection>(path);
}

}  // namespace vellam::db
