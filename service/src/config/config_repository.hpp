#pragma once
// What the remote configuration is built from: feature switches, named values
// (version, maintenance.*, announcement, ai) and broadcast items. Every change
// bumps the "version" value so clients see a new revision.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "db/database.hpp"

namespace vellam {

struct FeatureSwitch {
  std::string name;
  bool enabled = true;
  std::string label;
};

struct BroadcastRecord {
  int64_t id = 0;
  std::string slot = "info";  // promo, activity, info
  std::string type = "notice";  // notice or ad
  std::string title, text, summary, body, href, coverUrl, author, date;
  std::string publishMode = "now";  // now or scheduled
};

class ConfigRepository {
 public:
  explicit ConfigRepository(db::Pool& pool) : pool_(pool) {}

  // The stored "version", which every change below bumps.
  int64_t changeCounter();
  std::vector<FeatureSwitch> features();
  // False when the feature is unknown and no label was given to create it.
  bool setFeature(const std::string& name, bool enabled, const std::optional<std::string>& label);
  std::map<std::string, std::string> configValues();
  void setConfigValue(const std::string& name, const std::string& value);

  int64_t addBroadcast(const BroadcastRecord& b, int64_t now);
  std::vector<BroadcastRecord> broadcasts();
  bool removeBroadcast(int64_t id);

 private:
  void bumpVersion(db::Connection& c);
  db::Pool& pool_;
};

}  // namespace vellam
