// PostgreSQL backend over libpq: statements prepared once per connection,
// parameters and results in text form.
#include <libpq-fe.h>

#include <unordered_map>

#include "db/database.hpp"

namespace vellam::db {
namespace {

// Built-in type OIDs of the columns query() converts to int64_t; columns of any other type come
// back as text.
constexpr Oid kBoolOid = 16, kInt8Oid = 20, kInt2Oid = 21, kInt4Oid = 23;

// Frees the PGresult when the scope ends, also when check() throws.
struct ResultGuard {
  PGresult* r;
  ~ResultGuard() { PQclear(r); }
};

class PostgresConnection final : public Connection {
 public:
  // PQconnectdb returns an object even when connecting fails, and a throwing constructor runs no
  // destructor, so it is finished here before the throw.
  explicit PostgresConnection(const std::string& url) : conn_(PQconnectdb(url.c_str())) {
    if (PQstatus(conn_) != CONNECTION_OK) {
      std::string msg = PQerrorMessage(conn_);
      PQfinish(conn_);
      throw DbError("cannot connect to PostgreSQL: " + msg);
    }
    // A no-op notice processor keeps server notices off libpq's default stderr output.
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
  }

  ~PostgresConnection() override { PQfinish(conn_); }

  Dialect dialect() const override { return Dialect::Postgres; }

  Rows query(std::string_view sql, const std::vector<Value>& params) override {
    reconnectIfBroken();
    const std::string& name = prepared(sql);
    std::vector<std::string> texts(params.size());
    std::vector<const char*> values(params.size(), nullptr);
    for (size_t i = 0; i < params.size(); ++i) {
      // texts is sized before the loop, so the pointers kept in values stay valid through
      // PQexecPrepared; a null parameter leaves nullptr, which libpq sends as SQL NULL.
      if (auto n = std::get_if<int64_t>(&params[i])) texts[i] = std::to_string(*n), values[i] = texts[i].c_str();
      else if (auto s = std::get_if<std::string>(&params[i])) values[i] = s->c_str();
    }
    // Null length and format arrays make every parameter text; the final 0 asks for text results.
    ResultGuard res{PQexecPrepared(conn_, name.c_str(), static_cast<int>(values.size()), values.data(),
                                   nullptr, nullptr, 0)};
    check(res.r);
    Rows rows;
    const int nrows = PQntuples(res.r), ncols = PQnfields(res.r);
    rows.reserve(static_cast<size_t>(nrows));
    for (int r = 0; r < nrows; ++r) {
      Row row;
      for (int c = 0; c < ncols; ++c) {
        if (PQgetisnull(res.r, r, c)) {
          row.cols.emplace_back(nullptr);
          continue;
        }
        const char* text = PQgetvalue(res.r, r, c);
        const Oid type = PQftype(res.r, c);
        // Booleans arrive as "t" or "f", giving 1 or 0.
        if (type == kInt8Oid || type == kInt4Oid || type == kInt2Oid) row.cols.emplace_back(static_cast<int64_t>(std::stoll(text)));
        else if (type == kBoolOid) row.cols.emplace_back(static_cast<int64_t>(text[0] == 't'));
        else row.cols.emplace_back(std::string(text, static_cast<size_t>(PQgetlength(res.r, r, c))));
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

  void runScript(std::string_view sql) override {
    reconnectIfBroken();
    ResultGuard res{PQexec(conn_, std::string(sql).c_str())};
    check(res.r);
  }

  void begin() override { query("BEGIN", {}); }

 private:
  void check(PGresult* r) {
    const auto status = PQresultStatus(r);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
    const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    // SQLSTATE 23505 is unique_violation; the flag lets callers tell a duplicate key apart.
    throw DbError("PostgreSQL: " + std::string(PQresultErrorMessage(r)),
                  state && std::string_view(state) == "23505");
  }

  // Runs before every statement; if PQreset cannot restore the session the call throws.
  void reconnectIfBroken() {
    if (PQstatus(conn_) == CONNECTION_OK) return;
    PQreset(conn_);
    cache_.clear();  // prepared statements died with the old session
    if (PQstatus(conn_) != CONNECTION_OK) throw DbError("PostgreSQL connection lost: " + std::string(PQerrorMessage(conn_)));
  }

  // The third distinct SQL text becomes "s3". Names stay unique because the cache only grows until
  // a reconnect clears it together with the server's statements. A failed prepare throws before
  // caching.
  const std::string& prepared(std::string_view sql) {
    if (auto it = cache_.find(sql); it != cache_.end()) return it->second;
    std::string key(sql);
    std::string name = "s" + std::to_string(cache_.size() + 1);
    ResultGuard res{PQprepare(conn_, name.c_str(), key.c_str(), 0, nullptr)};
    check(res.r);
    return cache_.emplace(std::move(key), std::move(name)).first->second;
  }

  PGconn* conn_;
  // TextHash with std::equal_to<> lets find() take the string_view directly.
  std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> cache_;
};

}  // namespace

std::unique_ptr<Connection> connectPostgres(const std::string& url) {
  return std::make_unique<PostgresConnection>(url);
}

}  // namespace vellam::db
