/*
 * Checks how the remote config document is assembled from stored rows and auth settings. It covers
 * the defaults that appear when nothing is stored, how stored strings are turned into typed and
 * nested fields, and the fallbacks used when a stored value cannot be read.
 */
#include <gtest/gtest.h>

#include "config/remote_config.hpp"

using namespace vellam;

// With nothing stored and an empty auth object, every default must still appear, so clients can
// read these keys without checking for them.
TEST(RemoteConfig, AlwaysCarriesFeaturesAndAi) {
  const auto doc = buildRemoteConfig({}, nlohmann::json::object());
  EXPECT_TRUE(doc["features"].is_object());
  EXPECT_EQ(doc["ai"]["mode"], "gateway");
  EXPECT_EQ(doc["version"], 1);
  EXPECT_EQ(doc["maintenance"]["enabled"], false);
  EXPECT_EQ(doc["announcement"], "");
}

TEST(RemoteConfig, StoredValuesShapeTheDocument) {
  StoredConfig stored;
  stored.features = {{"outline", false, "大纲"}, {"map", true, "地图"}};
  // Dotted keys such as "maintenance.enabled" land in nested objects, and "ai" holds a JSON text
  // that is parsed into the document.
  stored.values = {{"version", "7"},
                   {"maintenance.enabled", "1"},
                   {"maintenance.message", "今晚维护"},
                   {"announcement", "新版上线"},
                   {"ai", R"({"mode":"gateway","provider":"relay","requireLogin":true,"requireUserKey":true})"}};
  BroadcastRecord b;
  b.slot = "activity";
  b.type = "ad";
  b.text = "征文活动";
  stored.broadcasts = {b};
  // The second argument appears under "auth" as given.
  const auto doc = buildRemoteConfig(stored, {{"email", {{"enabled", true}}}});
  // The stored string "7" comes out as the number 7.
  EXPECT_EQ(doc["version"], 7);
  EXPECT_EQ(doc["features"]["outline"]["enabled"], false);
  EXPECT_EQ(doc["features"]["outline"]["label"], "大纲");
  EXPECT_EQ(doc["maintenance"]["message"], "今晚维护");
  EXPECT_EQ(doc["announcement"], "新版上线");
  EXPECT_EQ(doc["ai"]["provider"], "relay");
  // The two require flags in the stored ai value are dropped from the published ai object, while
  // other keys such as provider are kept.
  EXPECT_FALSE(doc["ai"].contains("requireLogin"));
  EXPECT_FALSE(doc["ai"].contains("requireUserKey"));
  EXPECT_EQ(doc["auth"]["email"]["enabled"], true);
  const auto& feeds = doc["broadcastFeeds"];
  // Three feeds appear even though only one broadcast is stored: "promo" comes first and is
  // disabled with no broadcast, and "activity" second holds the stored item.
  ASSERT_EQ(feeds.size(), 3u);
  EXPECT_EQ(feeds[0]["slot"], "promo");
  EXPECT_EQ(feeds[0]["enabled"], false);
  EXPECT_EQ(feeds[1]["slot"], "activity");
  EXPECT_EQ(feeds[1]["items"][0]["text"], "征文活动");
  EXPECT_EQ(feeds[1]["items"][0]["type"], "ad");
}

// A non-JSON ai value is replaced by the bare gateway mode, and a non-numeric version falls back
// to 1.
TEST(RemoteConfig, UnreadableAiValueFallsBackToGateway) {
  StoredConfig stored;
  stored.values = {{"ai", "not json"}, {"version", "x"}};
  const auto doc = buildRemoteConfig(stored, nlohmann::json::object());
  EXPECT_EQ(doc["ai"], nlohmann::json({{"mode", "gateway"}}));
  EXPECT_EQ(doc["version"], 1);
}
