/*
 * Implements Row's typed column readers, picks the SQL backend from the URL prefix, and runs a
 * fixed-size pool. The pool hands out connections as RAII leases and blocks until one is idle. It
 * also provides the rollback a Transaction performs when destroyed uncommitted.
 */
#include "db/database.hpp"

namespace vellam::db {

int64_t Row::i64(size_t i) const {
  const auto& v = cols.at(i);
  // Integers pass through, numeric text is parsed (stoll throws on non-numeric text), and NULL
  // reads as 0.
  if (auto p = std::get_if<int64_t>(&v)) return *p;
  if (auto s = std::get_if<std::string>(&v)) return std::stoll(*s);
  return 0;
}

std::string Row::str(size_t i) const {
  const auto& v = cols.at(i);
  if (auto s = std::get_if<std::string>(&v)) return *s;
  if (auto p = std::get_if<int64_t>(&v)) return std::to_string(*p);
  return {};
}

std::optional<std::string> Row::optStr(size_t i) const {
  if (isNull(i)) return std::nullopt;
  return str(i);
}

std::optional<int64_t> Row::optI64(size_t i) const {
  if (isNull(i)) return std::nullopt;
  return i64(i);
}

std::unique_ptr<Connection> connect(const std::string& url) {
  // rfind(prefix, 0) only matches at position 0, so this is a prefix test.
  if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) return connectPostgres(url);
  return connectSqlite(url);
}

Pool::Lease::~Lease() {
  // A moved-from lease holds no connection, so only the live one returns it.
  if (pool_ && conn_) pool_->giveBack(std::move(conn_));
}

Pool::Pool(const std::string& url, size_t size) : url_(url) {
  for (size_t i = 0; i < size; ++i) idle_.push_back(connect(url));
  dialect_ = idle_.front()->dialect();
}

Pool::Lease Pool::lease() {
  std::unique_lock lock(mu_);
  // Blocks until giveBack returns a connection; the predicate guards against spurious wakeups.
  cv_.wait(lock, [&] { return !idle_.empty(); });
  auto c = std::move(idle_.back());
  idle_.pop_back();
  return Lease(*this, std::move(c));
}

void Pool::giveBack(std::unique_ptr<Connection> c) {
  {
    std::lock_guard lock(mu_);
    idle_.push_back(std::move(c));
  }
  cv_.notify_one();
}

Transaction::~Transaction() {
  if (done_) return;
  try {
    // Errors are swallowed because this runs in a destructor, possibly during unwinding from
    // another exception.
    c_.rollback();
  } catch (...) {
  }
}

}  // namespace vellam::db
