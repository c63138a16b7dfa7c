#pragma once
// Everything the service stores, behind one interface over either backend.
// Each operation leases a connection and runs in its own transaction where it
// writes more than one row. Lookups by id are always scoped to their owner.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "auth/rate_limiter.h"
#include "db/database.h"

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
};

struct NewUser {
  std::string nickname;
  std::optional<std::string> email, phone;
  std::string passwordHash;
  std::optional<std::string> securityQuestion, securityAnswerHash;
};

// Where a request comes from, as its headers and socket tell.
struct DeviceInfo {
  std::string key;  // X-Device-Id, "" when absent
  std::string channel;  // "desktop" or "web"
  std::string userAgent;
  std::string ip;
};

struct SessionRecord {
  int64_t id = 0;
  std::optional<int64_t> deviceId;
  int64_t expiresAt = 0;
  int64_t lastSeenAt = 0;
  std::optional<int64_t> revokedAt;
  UserRecord user;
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

struct FeatureSwitch {
  std::string name;
  bool enabled = true;
  std::string label;
};

struct QuoteRecord {
  int64_t id = 0;
  std::string quote;
  std::string category;
};

struct BroadcastRecord {
  int64_t id = 0;
  std::string slot = "info";  // promo, activity, info
  std::string type = "notice";  // notice or ad
  std::string title, text, summary, body, href, coverUrl, author, date;
  std::string publishMode = "now";  // now or scheduled
};

class Repository {
 public:
  explicit Repository(db::Pool& pool) : pool_(pool) {}

  // Users. The account is already normalised; its kind picks the column.
  std::optional<UserRecord> findUserByAccount(const std::string& account);
  std::optional<UserRecord> findUser(int64_t userId);
  // nullopt when the e-mail or phone is already registered.
  std::optional<int64_t> createUser(const NewUser& user, int64_t now);
  void setPassword(int64_t userId, const std::string& hash);
  void setSecurityQuestion(int64_t userId, const std::string& question, const std::string& answerHash);
  void recordLogin(int64_t userId, int64_t now);

  // Sessions. A new session replaces earlier ones of the same device, and with
  // RevokeOthers::Yes ends those of every other device too.
  NewSessionOutcome createSession(int64_t userId, const DeviceInfo& device, const std::string& tokenHash,
                                  int64_t now, int64_t expiresAt, RevokeOthers revokeOthers);
  std::optional<SessionRecord> findSession(const std::string& tokenHash);
  void touchSession(const SessionRecord& s, const DeviceInfo& device, int64_t now);
  int64_t revokeSessions(int64_t userId, const std::string& reason, int64_t now);

  // Verification codes: issuing one retires the earlier codes of its target and purpose.
  int64_t issueCode(const std::string& target, const std::string& purpose, const std::string& codeHash,
                    int64_t now, int64_t expiresAt);
  std::optional<CodeRecord> latestCode(const std::string& target, const std::string& purpose);
  void countCodeAttempt(int64_t codeId);
  // False when another request used the code first.
  bool consumeCode(int64_t codeId, int64_t now);
  void dropCode(int64_t codeId);

  // Rate-limit counters (windows anchored at their first event).
  RateCounter hitCounter(const std::string& bucket, int64_t now, int64_t windowMs);
  RateCounter peekCounter(const std::string& bucket);
  void clearCounter(const std::string& bucket);

  // Remote configuration. Every change bumps the "version" value.
  std::vector<FeatureSwitch> features();
  // False when the feature is unknown and no label was given to create it.
  bool setFeature(const std::string& name, bool enabled, const std::optional<std::string>& label);
  std::map<std::string, std::string> configValues();
  void setConfigValue(const std::string& name, const std::string& value);

  // Retreat quotes.
  std::optional<std::string> randomQuote(const std::string& category);
  int64_t addQuote(const std::string& quote, const std::string& category, int64_t now);
  std::vector<QuoteRecord> quotes();
  bool removeQuote(int64_t id);

  // Broadcasts.
  int64_t addBroadcast(const BroadcastRecord& b, int64_t now);
  std::vector<BroadcastRecord> broadcasts();
  bool removeBroadcast(int64_t id);

  // Drops expired codes, stale counters and long-dead sessions.
  void purgeExpired(int64_t now);

 private:
  void bumpVersion(db::Connection& c);
  db::Pool& pool_;
};

}  // namespace vellam
