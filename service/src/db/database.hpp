#pragma once
// SQL connections behind one small interface, with a SQLite and a PostgreSQL
// backend. Statements are always prepared; parameters are written $1, $2, ...
// in both dialects. Failures throw DbError (the HTTP layer turns it into a 500).
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vellam::db {

enum class Dialect { Sqlite, Postgres };

using Value = std::variant<std::nullptr_t, int64_t, std::string>;

struct Row {
  std::vector<Value> cols;
  bool isNull(size_t i) const { return std::holds_alternative<std::nullptr_t>(cols.at(i)); }
  int64_t i64(size_t i) const;
  std::string str(size_t i) const;
  std::optional<std::string> optStr(size_t i) const;
  std::optional<int64_t> optI64(size_t i) const;
};
using Rows = std::vector<Row>;

// A parameter that is NULL for an absent text.
inline Value nullable(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  return *text;
}

class DbError : public std::runtime_error {
 public:
  DbError(const std::string& what, bool uniqueViolation = false)
      : std::runtime_error(what), unique_(uniqueViolation) {}
  bool uniqueViolation() const { return unique_; }

 private:
  bool unique_;
};

class Connection {
 public:
  virtual ~Connection() = default;
  virtual Dialect dialect() const = 0;
  // Runs one prepared statement; rows come back for SELECT and RETURNING.
  virtual Rows query(std::string_view sql, const std::vector<Value>& params = {}) = 0;
  // Runs a fixed script of several statements (migrations only; no parameters).
  virtual void runScript(std::string_view sql) = 0;
  virtual void begin() = 0;
  void commit() { query("COMMIT"); }
  void rollback() { query("ROLLBACK"); }
};

// Hashes std::string and std::string_view alike: the statement caches are
// searched by the text a query is given, without copying it.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// "postgresql://..." opens PostgreSQL; anything else is a SQLite file path.
std::unique_ptr<Connection> connect(const std::string& url);
std::unique_ptr<Connection> connectSqlite(const std::string& path);
std::unique_ptr<Connection> connectPostgres(const std::string& url);

// A fixed set of connections shared by the request threads.
class Pool {
 public:
  class Lease {
   public:
    Lease(Pool& pool, std::unique_ptr<Connection> c) : pool_(&pool), conn_(std::move(c)) {}
    Lease(Lease&& other) noexcept = default;
    ~Lease();
    Connection* operator->() { return conn_.get(); }
    Connection& operator*() { return *conn_; }

   private:
    Pool* pool_;
    std::unique_ptr<Connection> conn_;
  };

  Pool(const std::string& url, size_t size);
  Lease lease();
  Dialect dialect() const { return dialect_; }

 private:
  friend class Lease;
  void giveBack(std::unique_ptr<Connection> c);

  std::string url_;
  Dialect dialect_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

// Commits on commit(); rolls back when left without it (errors included).
class Transaction {
 public:
  explicit Transaction(Connection& c) : c_(c) { c_.begin(); }
  ~Transaction();
  void commit() {
    c_.commit();
    done_ = true;
  }

 private:
  Connection& c_;
  bool done_ = false;
};

}  // namespace vellam::db
