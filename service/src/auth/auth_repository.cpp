/*
 * Stores users, avatars, devices, sessions, verification codes and rate counters in SQL, and each
 * method leases a pooled connection for its statements. Concurrency is settled inside the
 * statements themselves. Conditional UPDATEs with RETURNING tell the caller whether it won.
 * Upserts keep a single row per counter bucket and per device key. Session creation and code issue
 * each run in one transaction. User rows are always read through one fixed column list, so
 * userFrom can decode them at any offset; findSession uses this to read session columns, then the
 * user's columns, then any extra columns.
 */
#include "auth/auth_repository.hpp"

#include "auth/validation.hpp"

namespace vellam {

using db::Row;

namespace {

constexpr const char* kUserColumns =
    "u.id, u.nickname, u.username, u.email, u.phone, u.password_hash, u.security_question, "
    "u.security_answer_hash, u.avatar, u.created_at, u.last_login_at, u.username_changed_at, "
    "u.deletion_requested_at, u.deletion_effective_at";
// Must equal the number of columns in kUserColumns and the number of reads in userFrom;
// findSession starts the extra columns after this many.
constexpr size_t kUserColumnCount = 14;

// The offset o lets a user be read when it follows other columns in the row.
UserRecord userFrom(const Row& r, size_t o = 0) {
  UserRecord u;
  u.id = r.i64(o);
  u.nickname = r.str(o + 1);
  u.username = r.optStr(o + 2);
  u.email = r.optStr(o + 3);
  u.phone = r.optStr(o + 4);
  u.passwordHash = r.optStr(o + 5);
  u.securityQuestion = r.optStr(o + 6);
  u.securityAnswerHash = r.optStr(o + 7);
  u.avatar = r.optStr(o + 8);
  u.createdAt = r.i64(o + 9);
  u.lastLoginAt = r.optI64(o + 10);
  u.usernameChangedAt = r.optI64(o + 11);
  u.deletionRequestedAt = r.optI64(o + 12);
  u.deletionEffectiveAt = r.optI64(o + 13);
  return u;
}

}  // namespace

std::optional<UserRecord> AuthRepository::findUserByAccount(const std::string& account) {
  // The column name comes only from these fixed literals; the account itself is passed as a
  // parameter. Text that is neither an email nor a phone number is matched against username.
  const char* column = "u.username";
  switch (accountKind(account)) {
    case AccountKind::Email: column = "u.email"; break;
    case AccountKind::Phone: column = "u.phone"; break;
    case AccountKind::Username: break;
  }
  auto c = pool_.lease();
  auto rows = c->query(std::string("SELECT ") + kUserColumns + " FROM users u WHERE " + column + " = $1", {account});
  if (rows.empty()) return std::nullopt;
  return userFrom(rows.front());
}

std::optional<UserRecord> AuthRepository::findUser(int64_t userId) {
  auto c = pool_.lease();
  auto rows = c->query(std::string("SELECT ") + kUserColumns + " FROM users u WHERE u.id = $1", {userId});
  if (rows.empty()) return std::nullopt;
  return userFrom(rows.front());
}

std::optional<std::string> AuthRepository::avatar(int64_t userId) {
  auto c = pool_.lease();
  auto rows = c->query("SELECT data_url FROM user_avatars WHERE user_id = $1", {userId});
  if (rows.empty()) return std::nullopt;
  return rows.front().str(0);
}

// A unique-key violation returns nullopt, which callers treat as "account exists". Any other
// database error is rethrown.
std::optional<int64_t> AuthRepository::createUser(const NewUser& u, int64_t now) {
  auto c = pool_.lease();
  try {
    auto rows = c->query(
        "INSERT INTO users (nickname, email, phone, password_hash, security_question, security_answer_hash, "
        "created_at) VALUES ($1, $2, $3, $4, $5, $6, $7) RETURNING id",
        {u.nickname, db::nullable(u.email), db::nullable(u.phone), u.passwordHash, db::nullable(u.securityQuestion),
         db::nullable(u.securityAnswerHash), now});
    return rows.front().i64(0);
  } catch (const db::DbError& e) {
    if (e.uniqueViolation()) return std::nullopt;
    throw;
  }
}

void AuthRepository::setPassword(int64_t userId, const std::string& hash) {
  auto c = pool_.lease();
  c->query("UPDATE users SET password_hash = $2 WHERE id = $1", {userId, hash});
}

void AuthRepository::setSecurityQuestion(int64_t userId, const std::string& question, const std::string& answerHash) {
  auto c = pool_.lease();
  c->query("UPDATE users SET security_question = $2, security_answer_hash = $3 WHERE id = $1",
           {userId, question, answerHash});
}

void AuthRepository::recordLogin(int64_t userId, int64_t now) {
  auto c = pool_.lease();
  c->query("UPDATE users SET last_login_at = $2 WHERE id = $1", {userId, now});
}

NewSessionOutcome AuthRepository::createSession(int64_t userId, const DeviceInfo& device, const std::string& tokenHash,
                                            int64_t now, int64_t expiresAt, RevokeOthers revokeOthers) {
  auto c = pool_.lease();
  db::Transaction tx(*c);
  // An empty device key is stored as "-", so every keyless sign-in of a user shares one device
  // row. The replace step below runs only for real keys, so keyless sessions do not end one
  // another.
  const std::string key = device.key.empty() ? "-" : device.key;
  // The upsert keeps one row per user and device key. A repeat sign-in refreshes channel, agent,
  // IP and last-seen but keeps created_at.
  const int64_t deviceId =
      c->query(
           "INSERT INTO devices (user_id, device_key, channel, user_agent, last_ip, created_at, last_seen_at) "
           "VALUES ($1, $2, $3, $4, $5, $6, $6) ON CONFLICT (user_id, device_key) DO UPDATE SET "
           "channel = excluded.channel, user_agent = excluded.user_agent, last_ip = excluded.last_ip, "
           "last_seen_at = excluded.last_seen_at RETURNING id",
           {userId, key, device.channel, device.userAgent, device.ip, now})
          .front()
          .i64(0);
  // The same device's earlier live sessions end as 'replaced' before the new session is added.
  if (!device.key.empty())
    c->query(
        "UPDATE sessions SET revoked_at = $3, revoke_reason = 'replaced' "
        "WHERE user_id = $1 AND device_id = $2 AND revoked_at IS NULL",
        {userId, deviceId, now});
  NewSessionOutcome out;
  // Only the user's unexpired, unrevoked sessions on other devices, or on no device, are ended.
  // The number of returned rows is the count reported as a conflict.
  if (revokeOthers == RevokeOthers::Yes)
    out.revokedElsewhere = static_cast<int64_t>(
        c->query(
             "UPDATE sessions SET revoked_at = $3, revoke_reason = 'signed_in_elsewhere' "
             "WHERE user_id = $1 AND (device_id IS NULL OR device_id <> $2) AND revoked_at IS NULL "
             "AND expires_at > $3 RETURNING id",
             {userId, deviceId, now})
            .size());
  out.sessionId = c->query(
                       "INSERT INTO sessions (user_id, device_id, token_hash, created_at, last_seen_at, expires_at) "
                       "VALUES ($1, $2, $3, $4, $4, $5) RETURNING id",
                       {userId, deviceId, tokenHash, now, expiresAt})
                      .front()
                      .i64(0);
  c->query("UPDATE users SET last_login_at = $2 WHERE id = $1", {userId, now});
  tx.commit();
  return out;
}

// Extra columns follow the user columns, and join is appended after the users join. grouped adds
// GROUP BY on the session and user ids, for extras that aggregate joined rows.
SessionLookup::SessionLookup(std::string_view extraColumns, std::string_view join, bool grouped) {
  sql_ = std::string("SELECT s.id, s.device_id, s.expires_at, s.last_seen_at, s.revoked_at, ") + kUserColumns;
  if (!extraColumns.empty()) sql_.append(", ").append(extraColumns);
  sql_ += " FROM sessions s JOIN users u ON u.id = s.user_id";
  if (!join.empty()) sql_.append(" ").append(join);
  sql_ += " WHERE s.token_hash = $1";
  if (grouped) sql_ += " GROUP BY s.id, u.id";
}

std::optional<SessionRecord> AuthRepository::findSession(const std::string& tokenHash, const SessionLookup& lookup) {
  auto c = pool_.lease();
  auto rows = c->query(lookup.sql(), {tokenHash});
  if (rows.empty()) return std::nullopt;
  Row& r = rows.front();
  SessionRecord s;
  s.id = r.i64(0);
  s.deviceId = r.optI64(1);
  s.expiresAt = r.i64(2);
  s.lastSeenAt = r.i64(3);
  s.revokedAt = r.optI64(4);
  s.user = userFrom(r, 5);
  static_assert(kUserColumnCount == 14);
  // Every column after the session's five and the user's fourteen is moved into extra, in select
  // order.
  s.extra.assign(std::make_move_iterator(r.cols.begin() + 5 + kUserColumnCount), std::make_move_iterator(r.cols.end()));
  return s;
}

void AuthRepository::touchSession(const SessionRecord& s, const DeviceInfo& device, int64_t now, int64_t staleBefore) {
  auto c = pool_.lease();
  // The update succeeds for only one of several concurrent touches. Only the winner refreshes the
  // device, and only when the session has one; the user_id condition keeps the device row tied to
  // the session's owner.
  const bool stale = !c->query("UPDATE sessions SET last_seen_at = $2 WHERE id = $1 AND last_seen_at < $3 RETURNING id",
                               {s.id, now, staleBefore})
                          .empty();
  if (stale && s.deviceId)
    c->query("UPDATE devices SET last_seen_at = $2, last_ip = $3 WHERE id = $1 AND user_id = $4",
             {*s.deviceId, now, device.ip, s.user.id});
}

// Returns how many sessions this call ended. Sessions already revoked keep their original time and
// reason.
int64_t AuthRepository::revokeSessions(int64_t userId, const std::string& reason, int64_t now) {
  auto c = pool_.lease();
  return static_cast<int64_t>(
      c->query("UPDATE sessions SET revoked_at = $2, revoke_reason = $3 WHERE user_id = $1 AND revoked_at IS NULL "
               "RETURNING id",
               {userId, now, reason})
          .size());
}

int64_t AuthRepository::issueCode(const std::string& target, const std::string& purpose, const std::string& codeHash,
                              int64_t now, int64_t expiresAt) {
  auto c = pool_.lease();
  db::Transaction tx(*c);
  // Older open codes for the same target and purpose are marked consumed in the same transaction
  // that inserts the new code.
  c->query("UPDATE verification_codes SET consumed_at = $3 WHERE target = $1 AND purpose = $2 AND consumed_at IS NULL",
           {target, purpose, now});
  const int64_t id = c->query(
                          "INSERT INTO verification_codes (target, purpose, code_hash, created_at, expires_at) "
                          "VALUES ($1, $2, $3, $4, $5) RETURNING id",
                          {target, purpose, codeHash, now, expiresAt})
                         .front()
                         .i64(0);
  tx.commit();
  return id;
}

// Returns the newest code by id, even when it is consumed or expired; the caller judges its state.
std::optional<CodeRecord> AuthRepository::latestCode(const std::string& target, const std::string& purpose) {
  auto c = pool_.lease();
  auto rows = c->query(
      "SELECT id, code_hash, expires_at, attempts, consumed_at FROM verification_codes "
      "WHERE target = $1 AND purpose = $2 ORDER BY id DESC LIMIT 1",
      {target, purpose});
  if (rows.empty()) return std::nullopt;
  const Row& r = rows.front();
  return CodeRecord{r.i64(0), r.str(1), r.i64(2), static_cast<int>(r.i64(3)), r.optI64(4)};
}

// The attempt is counted only while attempts is below maxAttempts. It returns false once the
// attempts are spent, and then nothing is written.
bool AuthRepository::takeCodeAttempt(int64_t codeId, int maxAttempts) {
  auto c = pool_.lease();
  return !c->query("UPDATE verification_codes SET attempts = attempts + 1 WHERE id = $1 AND attempts < $2 RETURNING id",
                   {codeId, int64_t{maxAttempts}})
              .empty();
}

// Returns true only for the first consumer; a code that is already consumed stays unchanged and
// gives false.
bool AuthRepository::consumeCode(int64_t codeId, int64_t now) {
  auto c = pool_.lease();
  return !c->query("UPDATE verification_codes SET consumed_at = $2 WHERE id = $1 AND consumed_at IS NULL RETURNING id",
                   {codeId, now})
              .empty();
}

void AuthRepository::dropCode(int64_t codeId) {
  auto c = pool_.lease();
  c->query("DELETE FROM verification_codes WHERE id = $1", {codeId});
}

// One statement either starts a new window or counts into the current one. With windowMs 60000 and
// a window that started at 1000, a hit at 61000 has cutoff 1000 and resets to hits 1 from 61000; a
// hit at 60999 adds one to the old window.
RateCounter AuthRepository::hitCounter(const std::string& bucket, int64_t now, int64_t windowMs) {
  auto c = pool_.lease();
  auto rows = c->query(
      "INSERT INTO rate_counters (bucket, window_start, hits) VALUES ($1, $2, 1) "
      "ON CONFLICT (bucket) DO UPDATE SET "
      "hits = CASE WHEN rate_counters.window_start <= $3 THEN 1 ELSE rate_counters.hits + 1 END, "
      "window_start = CASE WHEN rate_counters.window_start <= $3 THEN excluded.window_start "
      "ELSE rate_counters.window_start END "
      "RETURNING window_start, hits",
      {bucket, now, now - windowMs});
  return {rows.front().i64(0), rows.front().i64(1)};
}

RateCounter AuthRepository::peekCounter(const std::string& bucket) {
  auto c = pool_.lease();
  auto rows = c->query("SELECT window_start, hits FROM rate_counters WHERE bucket = $1", {bucket});
  // A bucket with no row gives a default counter.
  if (rows.empty()) return {};
  return {rows.front().i64(0), rows.front().i64(1)};
}

void AuthRepository::clearCounter(const std::string& bucket) {
  auto c = pool_.lease();
  c->query("DELETE FROM rate_counters WHERE bucket = $1", {bucket});
}

void AuthRepository::purgeExpired(int64_t now) {
  constexpr int64_t kDay = 24LL * 3600 * 1000;
  auto c = pool_.lease();
  c->query("DELETE FROM verification_codes WHERE expires_at < $1", {now - kDay});
  c->query("DELETE FROM rate_counters WHERE window_start < $1", {now - kDay});
  // Codes and counters are kept for one day after they expire or their window starts. Sessions are
  // kept for thirty days after they expire or are revoked.
  c->query("DELETE FROM sessions WHERE expires_at < $1 OR revoked_at < $2", {now - 30 * kDay, now - 30 * kDay});
}

}  // namespace vellam
