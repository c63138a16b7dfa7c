#pragma once
// What the user center changes beside sign-in: profile fields, bound
// addresses and the user name, the devices of a user, verification grants,
// review notices and account deletion. Every statement is scoped to its owner.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/database.hpp"

namespace vellam {

struct DeviceRecord {
  int64_t id = 0;
  std::string channel;
  std::string userAgent;
  std::string lastIp;
  int64_t lastSeenAt = 0;
  bool signedIn = false;  // holds a live session
};

struct NoticeRecord {
  int64_t id = 0;
  std::string status;  // pending, approved, rejected
  std::string kindLabel, resourceLabel, previewText, reviewerNote;
  std::optional<int64_t> reviewedAt;
  int64_t createdAt = 0;
};

enum class Contact { Email, Phone };

class UserRepository {
 public:
  explicit UserRepository(db::Pool& pool) : pool_(pool) {}

  void setNickname(int64_t userId, const std::string& nickname);
  void setAvatar(int64_t userId, const std::string& avatar, int64_t now);
  // False when another account holds the address or name.
  bool setContact(int64_t userId, Contact which, const std::string& value);
  bool setUsername(int64_t userId, const std::string& username, int64_t now);
  void setPassword(int64_t userId, const std::string& hash);
  // Ends every session of the user but `keepSessionId`.
  int64_t revokeOtherSessions(int64_t userId, int64_t keepSessionId, const std::string& reason, int64_t now);

  std::vector<DeviceRecord> devices(int64_t userId, int64_t now);
  // Ends the device's sessions and forgets it; false when the user has no such device.
  bool removeDevice(int64_t userId, int64_t deviceId, int64_t now);

  // A proof of identity given on one session, good for one guarded action.
  void grant(int64_t userId, int64_t sessionId, const std::string& purpose, int64_t expiresAt);
  bool hasGrant(int64_t sessionId, const std::string& purpose, int64_t now);
  void dropGrants(int64_t sessionId, const std::string& purpose);

  std::vector<NoticeRecord> notices(int64_t userId, size_t limit);
  int64_t addNotice(int64_t userId, const NoticeRecord& n);

  // Asks for deletion at `effectiveAt` and ends every session.
  void requestDeletion(int64_t userId, int64_t now, int64_t effectiveAt);
  void cancelDeletion(int64_t userId);
  // Deletes the accounts whose grace has run out, with everything they own; their ids.
  std::vector<int64_t> purgeDeleted(int64_t now);
  void purgeGrants(int64_t now);

 private:
  db::Pool& pool_;
};

}  // namespace vellam
