#pragma once
// The remote configuration document the page fetches: feature switches, AI
// settings, maintenance state, announcement, sign-in channels and broadcast
// feeds. Always carries `features` and `ai`. Built from stored values here.
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/config_repository.hpp"

namespace vellam {

struct StoredConfig {
  std::vector<FeatureSwitch> features;
  std::map<std::string, std::string> values;  // version, maintenance.*, announcement, ai
  std::vector<BroadcastRecord> broadcasts;
};

nlohmann::json buildRemoteConfig(const StoredConfig& stored, const nlohmann::json& authChannels);

// Broadcast slots in the order the page reads them, with their default titles.
inline constexpr const char* kBroadcastSlots[][2] = {{"promo", "推广"}, {"activity", "活动"}, {"info", "公告"}};

}  // namespace vellam
