/*
 * Issues one parameterised SQL statement per user-center change, each on a connection leased from
 * the pool for the length of the call, with updates and deletes filtered by the owning user's id.
 * Removing a device and asking for deletion each run in a transaction, so session revocation and
 * the row change commit together. Unique-key clashes on contact fields and user names become a
 * false return; other database errors propagate. The purge methods clear expired grants and
 * accounts past their deletion time, using the time the caller passes in.
 */
#include "user/user_repository.hpp"

namespace vellam {

void UserRepository::setNickname(int64_t userId, const std::string& nickname) {
  auto c = pool_.lease();
  // An unknown id matches no row, and the call still returns normally.
  c->query("UPDATE users SET nickname = $2 WHERE id = $1", {userId, nickname});
}

void UserRepository::setAvatar(int64_t userId, const std::string& avatar, int64_t now) {
  auto c = pool_.lease();
  // The upsert on user_id keeps at most one avatar row per user, so a second upload replaces the
  // data URL and its time.
  c->query(
      "INSERT INTO user_avatars (user_id, data_url, updated_at) VALUES ($1, $2, $3) "
      "ON CONFLICT (user_id) DO UPDATE SET data_url = excluded.data_url, updated_at = excluded.updated_at",
      {userId, avatar, now});
}

bool UserRepository::setContact(int64_t userId, Contact which, const std::string& value) {
  auto c = pool_.lease();
  try {
    // Only the column differs between the two fixed statements, and the value goes in as a
    // parameter.
    c->query(which == Contact::Email ? "UPDATE users SET email = $2 WHERE id = $1"
                                     : "UPDATE users SET phone = $2 WHERE id = $1",
             {userId, value});
    return true;
  } catch (const db::DbError& e) {
    // A unique violation means another account already holds the address; any other database error
    // is rethrown.
    if (e.uniqueViolation()) return false;
    throw;
  }
}

bool UserRepository::setUsername(int64_t userId, const std::string& username, int64_t now) {
  auto c = pool_.lease();
  try {
    // Name and change time are written in one statement, so a rejected duplicate leaves the
    // monthly-change timestamp untouched.
    c->query("UPDATE users SET username = $2, username_changed_at = $3 WHERE id = $1", {userId, username, now});
    return true;
  } catch (const db::DbError& e) {
    if (e.uniqueViolation()) return false;
    throw;
  }
}

void UserRepository::setPassword(int64_t userId, const std::string& hash) {
  auto c = pool_.lease();
  c->query("UPDATE users SET password_hash = $2 WHERE id = $1", {userId, hash});
}

int64_t UserRepository::revokeOtherSessions(int64_t userId, int64_t keepSessionId, const std::string& reason,
                                            int64_t now) {
  auto c = pool_.lease();
  // The count is the number of ids RETURNING yields, and only open sessions match, so sessions
  // revoked earlier keep their original time and reason and are not counted.
  return static_cast<int64_t>(
      c->query("UPDATE sessions SET revoked_at = $3, revoke_reason = $4 "
               "WHERE user_id = $1 AND id <> $2 AND revoked_at IS NULL RETURNING id",
               {userId, keepSessionId, now, reason})
          .size());
}

std::vector<DeviceRecord> UserRepository::devices(int64_t userId, int64_t now) {
  auto c = pool_.lease();
  std::vector<DeviceRecord> out;
  // signedIn is true when any unrevoked session on the device has expires_at after now; ordering
  // by id breaks ties between equal last-seen times.
  for (const auto& r : c->query(
           "SELECT d.id, d.channel, d.user_agent, d.last_ip, d.last_seen_at, "
           "EXISTS (SELECT 1 FROM sessions s WHERE s.device_id = d.id AND s.revoked_at IS NULL AND s.expires_at > $2) "
           "FROM devices d WHERE d.user_id = $1 ORDER BY d.last_seen_at DESC, d.id",
           {userId, now}))
    out.push_back(DeviceRecord{r.i64(0), r.str(1), r.str(2), r.str(3), r.i64(4), r.i64(5) != 0});
  return out;
}

bool UserRepository::removeDevice(int64_t userId, int64_t deviceId, int64_t now) {
  auto c = pool_.lease();
  // Revocation and delete share one transaction, so a failure leaves both the device and its
  // sessions as they were.
  db::Transaction tx(*c);
  // Filtering on user_id as well as device_id means another user's device id revokes and deletes
  // nothing, and the result is then false.
  c->query(
      "UPDATE sessions SET revoked_at = $3, revoke_reason = 'device_removed' "
      "WHERE user_id = $1 AND device_id = $2 AND revoked_at IS NULL",
      {userId, deviceId, now});
  const bool removed =
      !c->query("DELETE FROM devices WHERE id = $2 AND user_id = $1 RETURNING id", {userId, deviceId}).empty();
  tx.commit();
  return removed;
}

void UserRepository::grant(int64_t userId, int64_t sessionId, const std::string& purpose, int64_t expiresAt) {
  auto c = pool_.lease();
  // Each call adds a row, so repeated verification leaves several grants for one session and
  // purpose, and hasGrant accepts any unexpired one.
  c->query("INSERT INTO security_grants (user_id, session_id, purpose, expires_at) VALUES ($1, $2, $3, $4)",
           {userId, sessionId, purpose, expiresAt});
}

bool UserRepository::hasGrant(int64_t sessionId, const std::string& purpose, int64_t now) {
  auto c = pool_.lease();
  // expires_at must be strictly after now, so a grant is void at the exact millisecond it expires.
  return !c->query("SELECT 1 FROM security_grants WHERE session_id = $1 AND purpose = $2 AND expires_at > $3",
                   {sessionId, purpose, now})
              .empty();
}

void UserRepository::dropGrants(int64_t sessionId, const std::string& purpose) {
  auto c = pool_.lease();
  c->query("DELETE FROM security_grants WHERE session_id = $1 AND purpose = $2", {sessionId, purpose});
}

std::vector<NoticeRecord> UserRepository::notices(int64_t userId, size_t limit) {
  auto c = pool_.lease();
  std::vector<NoticeRecord> out;
  for (const auto& r : c->query(
           "SELECT id, status, kind_label, resource_label, preview_text, reviewer_note, reviewed_at, created_at "
           "FROM moderation_notices WHERE user_id = $1 ORDER BY created_at DESC, id DESC LIMIT $2",
           {userId, static_cast<int64_t>(limit)}))
    out.push_back(NoticeRecord{r.i64(0), r.str(1), r.str(2), r.str(3), r.str(4), r.str(5), r.optI64(6), r.i64(7)});
  return out;
}

int64_t UserRepository::addNotice(int64_t userId, const NoticeRecord& n) {
  auto c = pool_.lease();
  // An empty reviewedAt is stored as SQL NULL; the INSERT yields one row, whose id is returned.
  return c->query(
              "INSERT INTO moderation_notices (user_id, status, kind_label, resource_label, preview_text, "
              "reviewer_note, reviewed_at, created_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8) RETURNING id",
              {userId, n.status, n.kindLabel, n.resourceLabel, n.previewText, n.reviewerNote,
               n.reviewedAt ? db::Value(*n.reviewedAt) : db::Value(nullptr), n.createdAt})
      .front()
      .i64(0);
}

void UserRepository::requestDeletion(int64_t userId, int64_t now, int64_t effectiveAt) {
  auto c = pool_.lease();
  db::Transaction tx(*c);
  // Every open session is revoked, including the one that made the request, so the user is signed
  // out everywhere at once.
  c->query("UPDATE users SET deletion_requested_at = $2, deletion_effective_at = $3 WHERE id = $1",
           {userId, now, effectiveAt});
  c->query(
      "UPDATE sessions SET revoked_at = $2, revoke_reason = 'account_deletion' "
      "WHERE user_id = $1 AND revoked_at IS NULL",
      {userId, now});
  tx.commit();
}

void UserRepository::cancelDeletion(int64_t userId) {
  auto c = pool_.lease();
  // Clearing both columns takes the account out of purgeDeleted's selection.
  c->query("UPDATE users SET deletion_requested_at = NULL, deletion_effective_at = NULL WHERE id = $1", {userId});
}

// Sessions, devices, cloud projects, preferences, statistics, grants and
// notices go with the user (ON DELETE CASCADE).
std::vector<int64_t> UserRepository::purgeDeleted(int64_t now) {
  auto c = pool_.lease();
  std::vector<int64_t> ids;
  // An account whose deletion time equals now is purged; accounts with no deletion time are never
  // selected.
  for (const auto& r : c->query(
           "DELETE FROM users WHERE deletion_effective_at IS NOT NULL AND deletion_effective_at <= $1 RETURNING id",
           {now}))
    ids.push_back(r.i64(0));
  return ids;
}

void UserRepository::purgeGrants(int64_t now) {
  auto c = pool_.lease();
  // Strict less-than keeps a grant expiring exactly at now until the next purge, though hasGrant
  // already treats it as expired.
  c->query("DELETE FROM security_grants WHERE expires_at < $1", {now});
}

}  // namespace vellam
