#pragma once
// What accounts store: users, devices and sessions, verification codes and
// rate-limit counters. Each operation leases a connection and runs in its own
// transaction where it writes more than one row. Lookups by id are always
// scoped to their owner.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "auth/rate_limiter.hpp"
#include "db/database.hpp"
#include "http/request_context.hpp"

namespace vellam {

struct UserRecord {
  int64_t id = 0;
  std::string nickname;
  std::optional<std::string> username, email, phone;
  std::optional<std::string> passwordHash;
  std::optional<std::string> securityQuestion, securityAnswerHash;
  std::optional<std::string> avatar;
  int64_t createdAt = 0;
  std::optional<int64_t> lastLoginAt;
  std::optional<int64_t> usernameChangedAt;
  std::optional<int64_t> deletionRequestedAt, deletionEffectiveAt;  // a pending account deletion
};

struct NewUser {
  std::string nickname;
  std::optional<std::string> email, phone;
  std::string passwordHash;
  std::optional<std::string> securityQuestion, securityAnswerHash;
};

struct SessionRecord {
  int64_t id = 0;
  std::optional<int64_t> deviceId;
  int64_t expiresAt = 0;
  int64_t lastSeenAt = 0;
  std::optional<int64_t> revokedAt;
  UserRecord user;
  std::vector<db::Value> extra;  // the SessionLookup's extra columns, in its order
};

// The statement that finds a session and its user by token hash. A domain that
// needs a few figures of the user on every request (the sync quota of each status
// poll) reads them in the same statement, so the request costs one round trip:
// `join` adds its table, joined to the user `u`, and `extraColumns` read it;
// `grouped` when the join gives several rows per session and the columns
// aggregate them. All of it is fixed text of this program. Built once: the text
// is what the statement cache is keyed on.
class SessionLookup {
 public:
  SessionLookup() : SessionLookup({}, {}, false) {}
  SessionLookup(std::string_view extraColumns, std::string_view join, bool grouped);
  const std::string& sql() const { return sql_; }

 private:
  std::string sql_;
};

enum class RevokeOthers { No, Yes };

struct NewSessionOutcome {
  int64_t sessionId = 0;
  int64_t revokedElsewhere = 0;  // sessions of other devices ended by this sign-in
};

struct CodeRecord {
  int64_t id = 0;
  std::string codeHash;
  int64_t expiresAt = 0;
  int attempts = 0;
  std::optional<int64_t> consumedAt;
};

class AuthRepository {
 public:
  explicit AuthRepository(db::Pool& pool) : pool_(pool) {}

  // Users. The account is already normalised; its kind picks the column.
  std::optional<UserRecord> findUserByAccount(const std::string& account);
  std::optional<UserRecord> findUser(int64_t userId);
  // The user's avatar image; kept apart from the user row, which every
  // authenticated request reads, because it is up to 200 KB.
  std::optional<std::string> avatar(int64_t userId);
  // nullopt when the e-mail or phone is already registered.
  std::optional<int64_t> createUser(const NewUser& user, int64_t now);
  void setPassword(int64_t userId, const std::string& hash);
  void setSecurityQuestion(int64_t userId, const std::string& question, const std::string& answerHash);
  void recordLogin(int64_t userId, int64_t now);

  // Sessions. A new session replaces earlier ones of the same device, and with
  // RevokeOthers::Yes ends those of every other device too.
  NewSessionOutcome createSession(int64_t userId, const DeviceInfo& device, const std::string& tokenHash,
                                  int64_t now, int64_t expiresAt, RevokeOthers revokeOthers);
  std::optional<SessionRecord> findSession(const std::string& tokenHash, const SessionLookup& lookup);
  // Stamps the session and its device as seen, unless another request (on any
  // instance) did so since `staleBefore`: a burst of polls writes once.
  void touchSession(const SessionRecord& s, const DeviceInfo& device, int64_t now, int64_t staleBefore);
  int64_t revokeSessions(int64_t userId, const std::string& reason, int64_t now);

  // Verification codes: issuing one retires the earlier codes of its target and purpose.
  int64_t issueCode(const std::string& target, const std::string& purpose, const std::string& codeHash,
                    int64_t now, int64_t expiresAt);
  std::optional<CodeRecord> latestCode(const std::string& target, const std::string& purpose);
  // Counts one attempt unless `maxAttempts` are used up already (then false).
  bool takeCodeAttempt(int64_t codeId, int maxAttempts);
  // False when another request used the code first.
  bool consumeCode(int64_t codeId, int64_t now);
  void dropCode(int64_t codeId);

  // Rate-limit counters (windows anchored at their first event).
  RateCounter hitCounter(const std::string& bucket, int64_t now, int64_t windowMs);
  RateCounter peekCounter(const std::string& bucket);
  void clearCounter(const std::string& bucket);

  // Drops expired codes, stale counters and long-dead sessions.
  void purgeExpired(int64_t now);

 private:
  db::Pool& pool_;
};

}  // namespace vellam
