/*
 * SQL behind SyncRepository, run on a connection leased from the pool for each call; replace and
 * sessionWithUsage branch on the database dialect. Live projects are rows whose deleted_at is
 * null. list, load, usage and reviewFlags read only live rows, while head also sees deleted ones,
 * so a write can tell a deleted project from an unknown one. Writes are optimistic: insert relies
 * on the unique uid to lose a race, and replace matches the version it was given. Large bodies are
 * moved into the parameter list through LentBody and moved back afterwards.
 */
#include "sync/sync_repository.hpp"

namespace vellam {

using db::Row;

namespace {

// This column order fixes the indexes that entryFrom reads; load appends body as index 8.
constexpr const char* kEntryColumns =
    "project_uid, sync_code, name, client_modified_at, version, content_hash, size_bytes, updated_at";

// A NULL sync_code becomes nullopt; every other column is read as present.
CloudEntry entryFrom(const Row& r) {
  return CloudEntry{r.str(0), r.optStr(1), r.str(2), r.str(3), r.i64(4), r.str(5), r.i64(6), r.i64(7)};
}

// Moves the body into a statement's parameters and back out whatever happens.
class LentBody {
 public:
  // Stores the slot's index rather than a pointer, so later inserts that grow the vector still
  // leave the slot reachable.
  LentBody(std::string& body, std::vector<db::Value>& params) : body_(body), params_(params), at_(params.size()) {
    params_.emplace_back(std::move(body_));
  }
  // Runs on a normal return and on a thrown DbError alike, so the caller's body is restored either
  // way.
  ~LentBody() { body_ = std::move(std::get<std::string>(params_[at_])); }
  // A copy would let two destructors move the body back out of the same slot.
  LentBody(const LentBody&) = delete;
  LentBody& operator=(const LentBody&) = delete;

 private:
  std::string& body_;
  std::vector<db::Value>& params_;
  size_t at_;
};

}  // namespace

// Newest first; project_uid breaks ties between equal updated_at values, so the order is stable.
std::vector<CloudEntry> SyncRepository::list(int64_t userId) {
  auto c = pool_.lease();
  std::vector<CloudEntry> out;
  for (const auto& r : c->query(std::string("SELECT ") + kEntryColumns +
                                    " FROM sync_projects WHERE user_id = $1 AND deleted_at IS NULL "
                                    "ORDER BY updated_at DESC, project_uid",
                                {userId}))
    out.push_back(entryFrom(r));
  return out;
}

std::optional<StoredProject> SyncRepository::load(int64_t userId, const std::string& uid) {
  auto c = pool_.lease();
  auto rows = c->query(std::string("SELECT ") + kEntryColumns +
                           ", body FROM sync_projects WHERE user_id = $1 AND project_uid = $2 AND deleted_at IS NULL",
                       {userId, uid});
  if (rows.empty()) return std::nullopt;
  StoredProject p{entryFrom(rows.front()), {}};
  // Moves the body out of the row instead of copying it.
  p.body = std::move(std::get<std::string>(rows.front().cols.at(8)));
  return p;
}

std::optional<ProjectHead> SyncRepository::head(int64_t userId, const std::string& uid) {
  auto c = pool_.lease();
  auto rows = c->query(
      "SELECT version, content_hash, deleted_at, moderation_pending FROM sync_projects "
      "WHERE user_id = $1 AND project_uid = $2",
      {userId, uid});
  if (rows.empty()) return std::nullopt;
  const Row& r = rows.front();
  // deleted_at is only tested for null, and moderation_pending is stored as an integer.
  return ProjectHead{r.i64(0), r.str(1), !r.isNull(2), r.i64(3) != 0};
}

bool SyncRepository::insert(int64_t userId, ProjectWrite& w, int64_t now) {
  auto c = pool_.lease();
  std::vector<db::Value> params{userId, w.entry.projectUid, db::nullable(w.entry.syncCode), w.entry.name,
                                w.entry.clientModifiedAt, w.entry.contentHash};
  const auto size = static_cast<int64_t>(w.body.size());
  // Exactly ten parameters: the six above, the body, then size, device key and now. $10 fills both
  // created_at and updated_at.
  params.reserve(10);
  LentBody lent(w.body, params);  // $7
  params.insert(params.end(), {size, w.deviceKey, now});
  try {
    c->query(
        "INSERT INTO sync_projects (user_id, project_uid, sync_code, name, client_modified_at, version, "
        "content_hash, body, size_bytes, device_key, created_at, updated_at) "
        "VALUES ($1, $2, $3, $4, $5, 1, $6, $7, $8, $9, $10, $10)",
        params);
    return true;
  } catch (const db::DbError& e) {
    // A duplicate (user, uid) means another request inserted first; any other database error
    // propagates.
    if (e.uniqueViolation()) return false;
    throw;
  }
}

// The write is conditional on the version read before; the new one is that plus one.
// SQLite is not asked for RETURNING: it would read the whole new row, book included, back.
std::optional<int64_t> SyncRepository::replace(int64_t userId, ProjectWrite& w, int64_t expectedVersion,
                                               int64_t now) {
  constexpr const char* kUpdate =
      "UPDATE sync_projects SET sync_code = $4, name = $5, client_modified_at = $6, version = version + 1, "
      "content_hash = $7, body = $8, size_bytes = $9, device_key = $10, updated_at = $11, deleted_at = NULL "
      "WHERE user_id = $1 AND project_uid = $2 AND version = $3";
  auto c = pool_.lease();
  std::vector<db::Value> params{userId,
                                w.entry.projectUid,
                                expectedVersion,
                                db::nullable(w.entry.syncCode),
                                w.entry.name,
                                w.entry.clientModifiedAt,
                                w.entry.contentHash};
  const auto size = static_cast<int64_t>(w.body.size());
  params.reserve(11);
  LentBody lent(w.body, params);  // $8
  params.insert(params.end(), {size, w.deviceKey, now});
  bool changed;
  // changes() counts the rows touched by this connection's last statement, so it must run on the
  // same leased connection straight after the UPDATE. It gives 1 when the version still matched
  // and 0 otherwise.
  if (c->dialect() == db::Dialect::Sqlite) {
    c->query(kUpdate, params);
    changed = c->query("SELECT changes()").front().i64(0) == 1;
  } else {
    changed = !c->query(std::string(kUpdate) + " RETURNING version", params).empty();
  }
  if (!changed) return std::nullopt;
  // The UPDATE added exactly one to the matched version, so the new value is known without reading
  // it back.
  return expectedVersion + 1;
}

// Clears the body, size and review flags but keeps the row. It returns false for an unknown or
// already deleted project, because the WHERE skips both.
bool SyncRepository::markDeleted(int64_t userId, const std::string& uid, int64_t now) {
  auto c = pool_.lease();
  return !c->query(
              "UPDATE sync_projects SET deleted_at = $3, body = '', size_bytes = 0, updated_at = $3, "
              "moderation_pending = 0, text_rejected = 0, cover_rejected = 0 "
              "WHERE user_id = $1 AND project_uid = $2 AND deleted_at IS NULL RETURNING id",
              {userId, uid, now})
              .empty();
}

SyncUsage SyncRepository::usage(int64_t userId, const std::string& exceptUid) {
  auto c = pool_.lease();
  // COALESCE turns the NULL sum over no rows into 0, so a user with nothing stored reads 0
  // projects and 0 bytes.
  auto rows = c->query(
      "SELECT COUNT(*), COALESCE(SUM(size_bytes), 0) FROM sync_projects "
      "WHERE user_id = $1 AND deleted_at IS NULL AND project_uid <> $2",
      {userId, exceptUid});
  return {rows.front().i64(0), rows.front().i64(1)};
}

// PostgreSQL sums in a lateral subquery: one pass, nothing to group (a grouped
// join or two scalar subqueries cost it half as much again). SQLite has no
// lateral join; it groups the join, over the covering index, without sorting.
const SessionLookup& SyncRepository::sessionWithUsage() const {
  // Function-local statics: each lookup is built once and returned by reference, so it outlives
  // every caller.
  static const SessionLookup kPostgres(
      "q.n, q.b",
      "LEFT JOIN LATERAL (SELECT COUNT(*) AS n, COALESCE(SUM(p.size_bytes), 0) AS b FROM sync_projects p "
      "WHERE p.user_id = u.id AND p.deleted_at IS NULL) q ON true",
      false);
  static const SessionLookup kSqlite("COUNT(p.user_id), COALESCE(SUM(p.size_bytes), 0)",
                                     "LEFT JOIN sync_projects p ON p.user_id = u.id AND p.deleted_at IS NULL", true);
  return pool_.dialect() == db::Dialect::Postgres ? kPostgres : kSqlite;
}

// Reads the two extra columns in the order both lookups select them: count first, then byte sum.
SyncUsage SyncRepository::usageFrom(std::vector<db::Value> columns) {
  const Row r{std::move(columns)};
  return {r.i64(0), r.i64(1)};
}

std::vector<ReviewFlags> SyncRepository::reviewFlags(int64_t userId) {
  auto c = pool_.lease();
  std::vector<ReviewFlags> out;
  for (const auto& r : c->query(
           "SELECT project_uid, moderation_pending, text_rejected, cover_rejected, moderation_message, cover_message "
           "FROM sync_projects WHERE user_id = $1 AND deleted_at IS NULL ORDER BY project_uid",
           {userId}))
    out.push_back(ReviewFlags{r.str(0), r.i64(1) != 0, r.i64(2) != 0, r.i64(3) != 0, r.str(4), r.str(5)});
  return out;
}

// Overwrites all five review columns at once, so any field left at its default in flags is
// cleared.
bool SyncRepository::setReview(int64_t userId, const std::string& uid, const ReviewFlags& f) {
  auto c = pool_.lease();
  return !c->query(
              "UPDATE sync_projects SET moderation_pending = $3, text_rejected = $4, cover_rejected = $5, "
              "moderation_message = $6, cover_message = $7 "
              "WHERE user_id = $1 AND project_uid = $2 AND deleted_at IS NULL RETURNING id",
              {userId, uid, int64_t{f.pending}, int64_t{f.textRejected}, int64_t{f.coverRejected}, f.message,
               f.coverMessage})
              .empty();
}

std::optional<std::string> SyncRepository::prefs(int64_t userId) {
  auto c = pool_.lease();
  auto rows = c->query("SELECT prefs FROM sync_prefs WHERE user_id = $1", {userId});
  if (rows.empty()) return std::nullopt;
  return rows.front().str(0);
}

// Upsert: the first save inserts a row, and later saves replace the text and time for the same
// user.
void SyncRepository::savePrefs(int64_t userId, const std::string& prefsJson, int64_t now) {
  auto c = pool_.lease();
  c->query(
      "INSERT INTO sync_prefs (user_id, prefs, updated_at) VALUES ($1, $2, $3) "
      "ON CONFLICT (user_id) DO UPDATE SET prefs = excluded.prefs, updated_at = excluded.updated_at",
      {userId, prefsJson, now});
}

}  // namespace vellam
