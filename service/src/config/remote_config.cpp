/*
 * Builds the client configuration JSON from stored switches, named values and broadcasts. A
 * default is filled in wherever a stored value is missing or unparsable.
 */
#include "config/remote_config.hpp"

namespace vellam {
namespace {

// Returns the fallback when the key is absent, e.g. a missing "announcement" becomes "".
std::string valueOr(const std::map<std::string, std::string>& m, const std::string& key, std::string fallback) {
  const auto it = m.find(key);
  return it == m.end() ? std::move(fallback) : it->second;
}

nlohmann::json aiSection(const std::map<std::string, std::string>& values) {
  // Parsing without exceptions turns bad text into a discarded value. That value, or any
  // non-object, is replaced by {}, which then gets the default mode "gateway".
  auto ai = nlohmann::json::parse(valueOr(values, "ai", "{}"), nullptr, false);
  if (ai.is_discarded() || !ai.is_object()) ai = nlohmann::json::object();
  if (!ai.contains("mode")) ai["mode"] = "gateway";
  // Keys the client must never take from the service.
  ai.erase("requireLogin");
  ai.erase("requireUserKey");
  return ai;
}

nlohmann::json broadcastItem(const BroadcastRecord& b) {
  return {{"type", b.type},       {"title", b.title},   {"text", b.text},
          {"summary", b.summary}, {"body", b.body},     {"href", b.href},
          {"coverUrl", b.coverUrl}, {"author", b.author}, {"date", b.date},
          {"publishMode", b.publishMode}};
}

}  // namespace

nlohmann::json buildRemoteConfig(const StoredConfig& stored, const nlohmann::json& authChannels) {
  nlohmann::json features = nlohmann::json::object();
  for (const auto& f : stored.features) features[f.name] = {{"enabled", f.enabled}, {"label", f.label}};

  // If "version" is missing or not a number, stoll fails or reads the fallback, and the document
  // reports 1.
  int64_t version = 1;
  try {
    version = std::stoll(valueOr(stored.values, "version", "1"));
  } catch (...) {
  }

  nlohmann::json feeds = nlohmann::json::array();
  // Feeds follow kBroadcastSlots order. A broadcast whose slot matches none of them appears in no
  // feed, and a feed is enabled only when it has items.
  for (const auto& [slot, title] : kBroadcastSlots) {
    nlohmann::json items = nlohmann::json::array();
    for (const auto& b : stored.broadcasts)
      if (b.slot == slot) items.push_back(broadcastItem(b));
    feeds.push_back({{"slot", slot}, {"title", title}, {"enabled", !items.empty()}, {"items", std::move(items)}});
  }

  return {
      {"version", version},
      {"features", std::move(features)},
      {"ai", aiSection(stored.values)},
      {"maintenance",
       {{"enabled", valueOr(stored.values, "maintenance.enabled", "0") == "1"},
        {"message", valueOr(stored.values, "maintenance.message", "")}}},
      {"announcement", valueOr(stored.values, "announcement", "")},
      {"auth", authChannels},
      {"broadcastFeeds", std::move(feeds)},
  };
}

}  // namespace vellam
