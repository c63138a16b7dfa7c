#pragma once
// What cloud sync stores: each user's whole projects (their JSON text, version,
// content hash and review flags) and the user's preferences. Every statement is
// scoped to the owner, so one user's uid never reaches another's project.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "auth/auth_repository.hpp"
#include "db/database.hpp"

namespace vellam {

struct CloudEntry {
  std::string projectUid;
  std::optional<std::string> syncCode;
  std::string name;
  std::string clientModifiedAt;
  int64_t version = 0;
  std::string contentHash;
  int64_t sizeBytes = 0;
  int64_t updatedAt = 0;
};

struct ReviewFlags {
  std::string projectUid;
  bool pending = false;
  bool textRejected = false;
  bool coverRejected = false;
  std::string message;
  std::string coverMessage;
};

// The state a write is decided on.
struct ProjectHead {
  int64_t version = 0;
  std::string contentHash;
  bool deleted = false;
  bool reviewPending = false;
};

struct StoredProject {
  CloudEntry entry;
  std::string body;  // the project's JSON text
};

// A new or replacing copy of a project.
struct ProjectWrite {
  CloudEntry entry;  // version and updatedAt are set by the repository
  std::string body;
  std::string deviceKey;
};

struct SyncUsage {
  int64_t projects = 0;
  int64_t bytes = 0;
};

class SyncRepository {
 public:
  explicit SyncRepository(db::Pool& pool) : pool_(pool) {}

  std::vector<CloudEntry> list(int64_t userId);
  std::optional<StoredProject> load(int64_t userId, const std::string& uid);
  std::optional<ProjectHead> head(int64_t userId, const std::string& uid);
  // Version 1; false when the uid exists already (another request was first).
  // `w.body` is lent to the statement and handed back (a long book is not copied).
  bool insert(int64_t userId, ProjectWrite& w, int64_t now);
  // Replaces the copy whose version is still `expectedVersion` (a deleted one
  // comes back); the new version, or nothing when another write came first.
  std::optional<int64_t> replace(int64_t userId, ProjectWrite& w, int64_t expectedVersion, int64_t now);
  // Keeps the uid and its version, so a device still holding the project learns
  // that it was deleted instead of bringing it back unasked.
  bool markDeleted(int64_t userId, const std::string& uid, int64_t now);
  // Live projects other than `exceptUid`.
  SyncUsage usage(int64_t userId, const std::string& exceptUid = {});
  // The session lookup that also sums all live projects of the user (the status
  // poll: one statement, one pass over the quota index), and its figures read back.
  const SessionLookup& sessionWithUsage() const;
  static SyncUsage usageFrom(std::vector<db::Value> columns);
  std::vector<ReviewFlags> reviewFlags(int64_t userId);
  // Admin review of one project; false when the user has no such project.
  bool setReview(int64_t userId, const std::string& uid, const ReviewFlags& flags);

  std::optional<std::string> prefs(int64_t userId);
  void savePrefs(int64_t userId, const std::string& prefsJson, int64_t now);

 private:
  db::Pool& pool_;
};

}  // namespace vellam
