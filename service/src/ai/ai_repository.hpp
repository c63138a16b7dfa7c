#pragma once
// What the AI relay stores: the upstream per feature and model role (address,
// model, token ceiling and where its key is read from, never the key itself)
// and whether an account is disabled.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/database.hpp"

namespace vellam {

inline constexpr const char* kAnyFeature = "*";
inline constexpr int64_t kDefaultMaxTokensCeiling = 8192;

enum class KeySource { None, File, Env };

struct UpstreamRecord {
  std::string feature = kAnyFeature;  // a feature key, or "*" for every feature
  std::string role;  // a model role ("scan"), or "" for the feature's default
  std::string baseUrl;  // without a trailing "/"; requests go to {base}/chat/completions
  std::string model;
  KeySource keySource = KeySource::None;
  std::string keyRef;  // the key file's path or the environment variable's name
  int64_t maxTokens = kDefaultMaxTokensCeiling;
};

std::string keySourceName(KeySource source);
// The upstream's key, read now from its file or the service's environment
// ("" for an upstream without one); nullopt when it is missing or unusable.
std::optional<std::string> readUpstreamKey(const UpstreamRecord& upstream);
std::optional<KeySource> keySourceFrom(const std::string& name);

class AiRepository {
 public:
  explicit AiRepository(db::Pool& pool) : pool_(pool) {}

  // The most specific upstream for a feature and role: (feature, role),
  // (feature, ""), ("*", role), ("*", "").
  std::optional<UpstreamRecord> upstreamFor(const std::string& feature, const std::string& role);
  std::vector<UpstreamRecord> upstreams();
  void setUpstream(const UpstreamRecord& record, int64_t now);
  bool removeUpstream(const std::string& feature, const std::string& role);

  // Disabled accounts are refused by the relay.
  bool userDisabled(int64_t userId);
  void setUserDisabled(int64_t userId, bool disabled, int64_t now);

 private:
  db::Pool& pool_;
};

}  // namespace vellam
