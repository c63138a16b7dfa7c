/*
 * Holds the ordered list of schema migrations and applies the pending ones. Each migration has a
 * version, a description, SQL text and optionally the only dialect it runs on; {{ID}} in the text
 * becomes that dialect's auto-increment key. migrate creates the schema_migrations ledger and, on
 * PostgreSQL, holds an advisory lock so instances starting together apply each version once. It
 * then runs each unrecorded version together with its ledger row in one transaction and returns
 * the descriptions applied by this call. Versions are recorded as applied, so changing an applied
 * entry has no effect; new ones go at the end.
 */
#include "db/migrations.hpp"

#include "common/time.hpp"

namespace vellam::db {
namespace {

// UNIQUE on username, email and phone still allows several NULLs, so each may be left unset.
// Deleting a user cascades to devices and sessions, while a session whose device is deleted keeps
// running with device_id NULL.
constexpr const char* kAccounts = R"SQL(
CREATE TABLE users (
  id {{ID}},
  nickname TEXT NOT NULL,
  username TEXT UNIQUE,
  email TEXT UNIQUE,
  phone TEXT UNIQUE,
  password_hash TEXT,
  security_question TEXT,
  security_answer_hash TEXT,
  avatar TEXT,
  created_at BIGINT NOT NULL,
  last_login_at BIGINT
);
CREATE TABLE devices (
  id {{ID}},
  user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  device_key TEXT NOT NULL,
  channel TEXT NOT NULL,
  user_agent TEXT NOT NULL,
  last_ip TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  last_seen_at BIGINT NOT NULL,
  UNIQUE (user_id, device_key)
);
CREATE TABLE sessions (
  id {{ID}},
  user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  device_id BIGINT REFERENCES devices(id) ON DELETE SET NULL,
  token_hash TEXT NOT NULL UNIQUE,
  created_at BIGINT NOT NULL,
  last_seen_at BIGINT NOT NULL,
  expires_at BIGINT NOT NULL,
  revoked_at BIGINT,
  revoke_reason TEXT
);
CREATE INDEX sessions_user ON sessions (user_id);
CREATE TABLE verification_codes (
  id {{ID}},
  target TEXT NOT NULL,
  purpose TEXT NOT NULL,
  code_hash TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  expires_at BIGINT NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  consumed_at BIGINT
);
CREATE INDEX verification_codes_target ON verification_codes (target, purpose, created_at);
CREATE TABLE rate_counters (
  bucket TEXT PRIMARY KEY,
  window_start BIGINT NOT NULL,
  hits BIGINT NOT NULL
);
)SQL";

// Seeds 15 switches spaced 10 apart, so setFeature's "maximum plus 10" appends after them. The
// value 'version' starts at '1' for bumpVersion's cast, and 'ai' holds JSON text that aiSection
// parses.
constexpr const char* kRemoteConfig = R"SQL(
CREATE TABLE feature_switches (
  name TEXT PRIMARY KEY,
  enabled INTEGER NOT NULL,
  label TEXT NOT NULL,
  sort_order INTEGER NOT NULL
);
CREATE TABLE config_values (
  name TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
INSERT INTO feature_switches (name, enabled, label, sort_order) VALUES
  ('novelBody', 1, '正文', 10),
  ('outline', 1, '大纲', 20),
  ('setting', 1, '设定', 30),
  ('map', 1, '地图', 40),
  ('character', 1, '角色', 50),
  ('skillTree', 1, '技能树', 60),
  ('sandbox', 1, '沙盒工作台', 70),
  ('project.smart_import', 1, '智能导入', 80),
  ('project.export', 1, '导出正文', 90),
  ('ai.correct', 1, '标点与病句纠错', 100),
  ('ai.extract', 1, '章节提取', 110),
  ('ai.naming', 1, '起名工具', 120),
  ('ai.assistant', 1, '小栖助手', 130),
  ('ai.smart_import', 1, 'AI 智能导入', 140),
  ('ai.generic', 1, 'AI 辅助', 150);
INSERT INTO config_values (name, value) VALUES
  ('version', '1'),
  ('maintenance.enabled', '0'),
  ('maintenance.message', ''),
  ('announcement', ''),
  ('ai', '{"mode":"gateway"}');
)SQL";

// Seeded quotes have an empty category and created_at 0.
constexpr const char* kRetreatQuotes = R"SQL(
CREATE TABLE retreat_quotes (
  id {{ID}},
  quote TEXT NOT NULL,
  category TEXT NOT NULL DEFAULT '',
  created_at BIGINT NOT NULL
);
INSERT INTO retreat_quotes (quote, category, created_at) VALUES
  ('专注当下，一笔一世界。', '', 0),
  ('今日之字，明日之书。', '', 0),
  ('写下去，故事会自己找到路。', '', 0),
  ('先写完，再写好。', '', 0),
  ('一字一句，皆是修行。', '', 0),
  ('心无旁骛，笔下自有山河。', '', 0),
  ('每一段文字，都在靠近结局。', '', 0),
  ('灵感偏爱坐得住的人。', '', 0);
)SQL";

// Every column is NOT NULL, so addBroadcast stores empty strings for absent options. The kind
// column holds BroadcastRecord::type.
constexpr const char* kBroadcasts = R"SQL(
CREATE TABLE broadcasts (
  id {{ID}},
  slot TEXT NOT NULL,
  kind TEXT NOT NULL,
  title TEXT NOT NULL,
  text TEXT NOT NULL,
  summary TEXT NOT NULL,
  body TEXT NOT NULL,
  href TEXT NOT NULL,
  cover_url TEXT NOT NULL,
  author TEXT NOT NULL,
  date TEXT NOT NULL,
  publish_mode TEXT NOT NULL,
  created_at BIGINT NOT NULL
);
)SQL";

// A project is unique per user by project_uid; sync_code and deleted_at may be NULL.
constexpr const char* kCloudSync = R"SQL(
CREATE TABLE sync_projects (
  id {{ID}},
  user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  project_uid TEXT NOT NULL,
  sync_code TEXT,
  name TEXT NOT NULL,
  client_modified_at TEXT NOT NULL,
  version BIGINT NOT NULL,
  content_hash TEXT NOT NULL,
  size_bytes BIGINT NOT NULL,
  device_key TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  deleted_at BIGINT,
  moderation_pending INTEGER NOT NULL DEFAULT 0,
  text_rejected INTEGER NOT NULL DEFAULT 0,
  cover_rejected INTEGER NOT NULL DEFAULT 0,
  moderation_message TEXT NOT NULL DEFAULT '',
  cover_message TEXT NOT NULL DEFAULT '',
  -- last: SQLite reads the columns before a long text without walking its overflow pages
  body TEXT NOT NULL,
  UNIQUE (user_id, project_uid)
);
CREATE TABLE sync_prefs (
  user_id BIGINT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  prefs TEXT NOT NULL,
  updated_at BIGINT NOT NULL
);
)SQL";

// The key (user_id, day, device_key) gives one count per user, writing day and device.
constexpr const char* kWritingStats = R"SQL(
CREATE TABLE writing_counts (
  user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  device_key TEXT NOT NULL,
  day TEXT NOT NULL,
  chars BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  PRIMARY KEY (user_id, day, device_key)
);
)SQL";

// The ALTERs add nullable columns, so existing user rows stay valid without a default.
constexpr const char* kUserCenter = R"SQL(
ALTER TABLE users ADD COLUMN username_changed_at BIGINT;
ALTER TABLE users ADD COLUMN deletion_requested_at BIGINT;
ALTER TABLE users ADD COLUMN deletion_effective_at BIGINT;
CREATE INDEX users_deletion ON users (deletion_effective_at);
CREATE TABLE user_avatars (
  user_id BIGINT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  data_url TEXT NOT NULL,
  updated_at BIGINT NOT NULL
);
CREATE TABLE security_grants (
  id {{ID}},
  user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  session_id BIGINT NOT NULL,
  purpose TEXT NOT NULL,
  expires_at BIGINT NOT NULL
);
CREATE INDEX security_grants_session ON security_grants (session_id, purpose);
CREATE TABLE moderation_notices (
  id {{ID}},
  user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  status TEXT NOT NULL,
  kind_label TEXT NOT NULL,
  resource_label TEXT NOT NULL,
  preview_text TEXT NOT NULL,
  reviewer_note TEXT NOT NULL,
  reviewed_at BIGINT,
  created_at BIGINT NOT NULL
);
CREATE INDEX moderation_notices_user ON moderation_notices (user_id, created_at);
)SQL";

// Upstreams are keyed by (feature, role), one row each; disabled_at on users is nullable.
constexpr const char* kAiRelay = R"SQL(
ALTER TABLE users ADD COLUMN disabled_at BIGINT;
CREATE TABLE ai_upstreams (
  feature TEXT NOT NULL,
  role TEXT NOT NULL,
  base_url TEXT NOT NULL,
  model TEXT NOT NULL,
  key_source TEXT NOT NULL,
  key_ref TEXT NOT NULL,
  max_tokens BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  PRIMARY KEY (feature, role)
);
)SQL";

// Whole projects are written often and read whole: lz4 compresses and
// decompresses them far faster than the default, and rows written before keep
// their old compression and stay readable. A server built without lz4 stores
// them uncompressed instead, which is still faster to write than the default.
constexpr const char* kProjectBodyStorage = R"SQL(
DO $$
BEGIN
  ALTER TABLE sync_projects ALTER COLUMN body SET COMPRESSION lz4;
EXCEPTION WHEN OTHERS THEN
  ALTER TABLE sync_projects ALTER COLUMN body SET STORAGE EXTERNAL;
END $$;
)SQL";

// The quota in every sync status and upload sums the live projects' sizes: an
// index that holds them answers without visiting the rows.
constexpr const char* kSyncUsageIndex = R"SQL(
CREATE INDEX sync_projects_usage ON sync_projects (user_id, project_uid, size_bytes) WHERE deleted_at IS NULL;
)SQL";

// The same, with deleted_at in the index too: the quota sum then reads the
// index alone on SQLite, which does not take a partial index's condition as
// covering its column.
constexpr const char* kSyncUsageCovering = R"SQL(
DROP INDEX sync_projects_usage;
CREATE INDEX sync_projects_live ON sync_projects (user_id, deleted_at, project_uid, size_bytes) WHERE deleted_at IS NULL;
)SQL";

// Replaces every "{{ID}}" (6 characters). For example, "id {{ID}}," becomes "id INTEGER PRIMARY
// KEY AUTOINCREMENT," on SQLite. The loop ends because the replacement never contains the
// placeholder.
std::string forDialect(std::string sql, Dialect d) {
  const std::string id = d == Dialect::Sqlite ? "INTEGER PRIMARY KEY AUTOINCREMENT" : "BIGSERIAL PRIMARY KEY";
  for (size_t pos; (pos = sql.find("{{ID}}")) != std::string::npos;) sql.replace(pos, 6, id);
  return sql;
}

}  // namespace

// Built once on first call; versions must stay unique and ascending, since migrate applies them in
// this order.
const std::vector<Migration>& migrations() {
  static const std::vector<Migration> list = {
      {1, "accounts: users, devices, sessions, verification codes, rate-limit counters", kAccounts},
      {2, "remote configuration: feature switches (seeded) and named values", kRemoteConfig},
      {3, "retreat quotes, seeded with a few writing slogans", kRetreatQuotes},
      {4, "broadcast items published in the remote configuration", kBroadcasts},
      {5, "cloud sync: whole projects per user with versions and review flags, preferences", kCloudSync},
      {6, "writing statistics: typed characters per user, device and writing day", kWritingStats},
      {7, "user center: user name changes, account deletion, avatars, verification grants, review notices",
       kUserCenter},
      {8, "AI relay: upstreams per feature and model role (where the key is read, never the key), disabled accounts",
       kAiRelay},
      {9, "cloud sync: project bodies compressed with lz4 (PostgreSQL)", kProjectBodyStorage, Dialect::Postgres},
      {10, "cloud sync: the live projects' sizes indexed per user for the quota", kSyncUsageIndex},
      {11, "cloud sync: the quota index covers the deleted mark, so the sum never reads the rows", kSyncUsageCovering},
  };
  return list;
}

std::vector<std::string> migrate(Connection& c) {
  // runScript is used because this statement takes no parameters; IF NOT EXISTS makes repeated
  // starts harmless.
  c.runScript(
      "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, "
      "description TEXT NOT NULL, applied_at BIGINT NOT NULL)");
  // Several instances may start together against one PostgreSQL database.
  const bool pg = c.dialect() == Dialect::Postgres;
  // A session-level lock that blocks until another instance releases it, and holds across the
  // per-migration transactions below.
  if (pg) c.query("SELECT pg_advisory_lock(74210601)");
  std::vector<std::string> applied;
  try {
    for (const auto& m : migrations()) {
      // The check, the script and the ledger row share one transaction, so a failing script leaves
      // the version unrecorded and it is retried on the next start.
      Transaction tx(c);
      // An applied version is skipped, and the Transaction destructor rolls back the empty
      // transaction.
      if (!c.query("SELECT 1 FROM schema_migrations WHERE version = $1", {int64_t{m.version}}).empty()) continue;
      // A migration for the other dialect is skipped but still recorded, so it is never attempted
      // on this database later.
      if (!m.only || *m.only == c.dialect()) c.runScript(forDialect(m.sql, c.dialect()));
      c.query("INSERT INTO schema_migrations (version, description, applied_at) VALUES ($1, $2, $3)",
              {int64_t{m.version}, std::string(m.description), nowMs()});
      tx.commit();
      applied.emplace_back(m.description);
    }
  } catch (...) {
    // Releases the lock before rethrowing so a failed start does not keep other instances waiting.
    if (pg) c.query("SELECT pg_advisory_unlock(74210601)");
    throw;
  }
  if (pg) c.query("SELECT pg_advisory_unlock(74210601)");
  return applied;
}

}  // namespace vellam::db
