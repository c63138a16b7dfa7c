/*
 * Reads and writes AI upstream records in the ai_upstreams table and the disabled mark in users,
 * leasing a pool connection for each call. It also converts KeySource to and from its stored
 * names. readUpstreamKey reads an upstream's key at the moment of use, so a changed key file or
 * environment takes effect without storing anything.
 */
#include "ai/ai_repository.hpp"

#include <cstdlib>
#include <fstream>

#include "common/text.hpp"

namespace vellam {
namespace {

// The column order must match the indexes that readUpstream reads, 0 to 6.
constexpr const char* kColumns = "feature, role, base_url, model, key_source, key_ref, max_tokens";

UpstreamRecord readUpstream(const db::Row& r) {
  UpstreamRecord u;
  u.feature = r.str(0);
  u.role = r.str(1);
  u.baseUrl = r.str(2);
  u.model = r.str(3);
  // An unrecognised stored key_source reads as None, which makes readUpstreamKey return an empty
  // key.
  u.keySource = keySourceFrom(r.str(4)).value_or(KeySource::None);
  u.keyRef = r.str(5);
  u.maxTokens = r.i64(6);
  return u;
}

}  // namespace

// None, and any value outside the enum, is stored as "none".
std::string keySourceName(KeySource source) {
  switch (source) {
    case KeySource::File: return "file";
    case KeySource::Env: return "env";
    case KeySource::None: break;
  }
  return "none";
}

std::optional<KeySource> keySourceFrom(const std::string& name) {
  if (name == "file") return KeySource::File;
  if (name == "env") return KeySource::Env;
  if (name == "none") return KeySource::None;
  return std::nullopt;
}

// None yields "", a success with no key. An unset variable or an unopenable file leaves the key
// empty or returns nullopt. After trimming, an empty key, or one holding any control character
// such as an inner line break, is refused.
std::optional<std::string> readUpstreamKey(const UpstreamRecord& u) {
  std::string key;
  switch (u.keySource) {
    case KeySource::None: return std::string();
    case KeySource::Env:
      if (const char* v = std::getenv(u.keyRef.c_str())) key = v;
      break;
    case KeySource::File: {
      std::ifstream in(u.keyRef, std::ios::binary);
      if (!in) return std::nullopt;
      // At most the first 16 KiB of the file are read, and the rest is ignored.
      key.resize(16 * 1024);
      in.read(key.data(), static_cast<std::streamsize>(key.size()));
      key.resize(static_cast<size_t>(in.gcount()));
      break;
    }
  }
  key = trim(key);
  if (key.empty()) return std::nullopt;
  for (const unsigned char c : key)
    if (c < 0x20 || c == 0x7f) return std::nullopt;  // would break the header it goes into
  return key;
}

// One query returns at most one row. It sorts a matching feature before "*" first, then a matching
// role before "". Example: for ("ai.assistant", "scan"), the rows ("*", "scan") and
// ("ai.assistant", "") both match, and the second wins because its feature rank is 0.
std::optional<UpstreamRecord> AiRepository::upstreamFor(const std::string& feature, const std::string& role) {
  auto c = pool_.lease();
  // Most specific first: an exact feature beats "*", then an exact role beats "".
  const auto rows = c->query(std::string("SELECT ") + kColumns +
                                 " FROM ai_upstreams WHERE feature IN ($1, '*') AND role IN ($2, '') "
                                 "ORDER BY CASE WHEN feature = '*' THEN 1 ELSE 0 END, "
                                 "CASE WHEN role = '' THEN 1 ELSE 0 END LIMIT 1",
                             {feature, role});
  if (rows.empty()) return std::nullopt;
  return readUpstream(rows.front());
}

std::vector<UpstreamRecord> AiRepository::upstreams() {
  auto c = pool_.lease();
  std::vector<UpstreamRecord> out;
  for (const auto& r : c->query(std::string("SELECT ") + kColumns + " FROM ai_upstreams ORDER BY feature, role"))
    out.push_back(readUpstream(r));
  return out;
}

// An upsert on (feature, role) that replaces every stored field and the update time.
void AiRepository::setUpstream(const UpstreamRecord& u, int64_t now) {
  auto c = pool_.lease();
  c->query(
      "INSERT INTO ai_upstreams (feature, role, base_url, model, key_source, key_ref, max_tokens, updated_at) "
      "VALUES ($1, $2, $3, $4, $5, $6, $7, $8) ON CONFLICT (feature, role) DO UPDATE SET "
      "base_url = excluded.base_url, model = excluded.model, key_source = excluded.key_source, "
      "key_ref = excluded.key_ref, max_tokens = excluded.max_tokens, updated_at = excluded.updated_at",
      {u.feature, u.role, u.baseUrl, u.model, keySourceName(u.keySource), u.keyRef, u.maxTokens, now});
}

// RETURNING reports whether a row matched, so false means no upstream was stored for that exact
// pair.
bool AiRepository::removeUpstream(const std::string& feature, const std::string& role) {
  auto c = pool_.lease();
  return !c->query("DELETE FROM ai_upstreams WHERE feature = $1 AND role = $2 RETURNING feature", {feature, role})
              .empty();
}

// An unknown user id reads as not disabled.
bool AiRepository::userDisabled(int64_t userId) {
  auto c = pool_.lease();
  const auto rows = c->query("SELECT disabled_at FROM users WHERE id = $1", {userId});
  return !rows.empty() && !rows.front().isNull(0);
}

// Disabling stores the current time, and enabling stores NULL.
void AiRepository::setUserDisabled(int64_t userId, bool disabled, int64_t now) {
  auto c = pool_.lease();
  c->query("UPDATE users SET disabled_at = $2 WHERE id = $1",
           {userId, disabled ? db::Value{now} : db::Value{nullptr}});
}

}  // namespace vellam
