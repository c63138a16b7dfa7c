/*
 * Reads and writes the remote configuration tables (feature_switches, config_values, broadcasts),
 * leasing a pooled connection for each call. Each write runs inside a db::Transaction. When it
 * changes something, it calls bumpVersion on the same connection before commit, so the change and
 * the new version commit together. ConfigService compares changeCounter with its cached value to
 * decide when to rebuild the document.
 */
#include "config/config_repository.hpp"

namespace vellam {

int64_t ConfigRepository::changeCounter() {
  auto c = pool_.lease();
  // The version is stored as text and cast here; if the row is missing the counter reads as 0.
  auto rows = c->query("SELECT CAST(value AS BIGINT) FROM config_values WHERE name = 'version'");
  return rows.empty() ? 0 : rows.front().i64(0);
}

std::vector<FeatureSwitch> ConfigRepository::features() {
  auto c = pool_.lease();
  std::vector<FeatureSwitch> out;
  for (const auto& r : c->query("SELECT name, enabled, label FROM feature_switches ORDER BY sort_order, name"))
    out.push_back({r.str(0), r.i64(1) != 0, r.str(2)});
  return out;
}

bool ConfigRepository::setFeature(const std::string& name, bool enabled, const std::optional<std::string>& label) {
  auto c = pool_.lease();
  db::Transaction tx(*c);
  const int64_t flag = enabled ? 1 : 0;
  bool changed;
  if (label) {
    // This is an upsert. A new switch is placed after all others at the current maximum sort_order
    // plus 10 (160 after the seeded 150). An existing one keeps its sort_order, because only
    // enabled and label are updated.
    c->query(
        "INSERT INTO feature_switches (name, enabled, label, sort_order) VALUES ($1, $2, $3, "
        "(SELECT COALESCE(MAX(sort_order), 0) + 10 FROM feature_switches)) "
        "ON CONFLICT (name) DO UPDATE SET enabled = excluded.enabled, label = excluded.label",
        {name, flag, *label});
    changed = true;
  } else {
    // RETURNING yields a row only when the name exists, so an empty result means an unknown
    // switch.
    changed = !c->query("UPDATE feature_switches SET enabled = $2 WHERE name = $1 RETURNING name", {name, flag}).empty();
  }
  // Returning without commit lets the Transaction destructor roll back the empty transaction.
  if (!changed) return false;
  bumpVersion(*c);
  tx.commit();
  return true;
}

std::map<std::string, std::string> ConfigRepository::configValues() {
  auto c = pool_.lease();
  std::map<std::string, std::string> out;
  for (const auto& r : c->query("SELECT name, value FROM config_values")) out[r.str(0)] = r.str(1);
  return out;
}

void ConfigRepository::setConfigValue(const std::string& name, const std::string& value) {
  auto c = pool_.lease();
  db::Transaction tx(*c);
  c->query("INSERT INTO config_values (name, value) VALUES ($1, $2) ON CONFLICT (name) DO UPDATE SET value = excluded.value",
           {name, value});
  bumpVersion(*c);
  tx.commit();
}

void ConfigRepository::bumpVersion(db::Connection& c) {
  // This is text arithmetic through casts: '7' becomes '8'. It touches only the row named
  // 'version'.
  c.query("UPDATE config_values SET value = CAST(CAST(value AS BIGINT) + 1 AS TEXT) WHERE name = 'version'");
}

int64_t ConfigRepository::addBroadcast(const BroadcastRecord& b, int64_t now) {
  auto c = pool_.lease();
  db::Transaction tx(*c);
  // RETURNING id gives the new row's key, which the admin command prints.
  const int64_t id =
      c->query(
           "INSERT INTO broadcasts (slot, kind, title, text, summary, body, href, cover_url, author, date, "
           "publish_mode, created_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12) RETURNING id",
           {b.slot, b.type, b.title, b.text, b.summary, b.body, b.href, b.coverUrl, b.author, b.date, b.publishMode, now})
          .front()
          .i64(0);
  bumpVersion(*c);
  tx.commit();
  return id;
}

std::vector<BroadcastRecord> ConfigRepository::broadcasts() {
  auto c = pool_.lease();
  std::vector<BroadcastRecord> out;
  // Ordering by id keeps insertion order, which is also the order within each feed.
  for (const auto& r : c->query(
           "SELECT id, slot, kind, title, text, summary, body, href, cover_url, author, date, publish_mode "
           "FROM broadcasts ORDER BY id")) {
    BroadcastRecord b;
    b.id = r.i64(0);
    b.slot = r.str(1);
    b.type = r.str(2);
    b.title = r.str(3);
    b.text = r.str(4);
    b.summary = r.str(5);
    b.body = r.str(6);
    b.href = r.str(7);
    b.coverUrl = r.str(8);
    b.author = r.str(9);
    b.date = r.str(10);
    b.publishMode = r.str(11);
    out.push_back(std::move(b));
  }
  return out;
}

bool ConfigRepository::removeBroadcast(int64_t id) {
  auto c = pool_.lease();
  db::Transaction tx(*c);
  // The version is bumped only when a row was actually deleted; the commit runs either way.
  const bool removed = !c->query("DELETE FROM broadcasts WHERE id = $1 RETURNING id", {id}).empty();
  if (removed) bumpVersion(*c);
  tx.commit();
  return removed;
}

}  // namespace vellam
