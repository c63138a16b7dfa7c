/*
 * Tests building Settings from layers, a JSON file, the environment and command-line flags,
 * resolved in that order over defaults derived from a home directory. Later layers override
 * earlier keys, while list values are replaced rather than merged. Layer builders refuse unknown
 * keys and stray words, and resolve refuses bad values.
 */
#include <gtest/gtest.h>

#include "common/settings.hpp"

using namespace vellam;

TEST(Settings, DefaultsNeedNoSecrets) {
  auto s = resolveSettings({}, "/home/w");
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s->host, "127.0.0.1");
  EXPECT_EQ(s->port, 8787);
  // Data directory under the home's .local/share, with the database file inside it.
  EXPECT_EQ(s->dataDir, "/home/w/.local/share/vellam-service");
  EXPECT_EQ(s->databaseUrl, "/home/w/.local/share/vellam-service/vellam.db");
  EXPECT_FALSE(s->usesPostgres());
  EXPECT_FALSE(s->localCodes);
  EXPECT_FALSE(s->revokeOtherSessions);
  // Empty secrets by default, yet resolving succeeds.
  EXPECT_TRUE(s->codeSecret.empty());
  EXPECT_TRUE(s->smtp.password.empty());
}

TEST(Settings, FileThenEnvironmentThenFlags) {
  auto file = layerFromJson(nlohmann::json::parse(R"({
    "listen": "0.0.0.0:9000", "local_codes": true, "cors_origins": ["https://a.example", "https://b.example"],
    "smtp": {"url": "smtp://mail.example:587", "from": "栖文 <no-reply@example.com>", "password": "from-file"},
    "rate": {"send_target": "2/120"}})"));
  ASSERT_TRUE(file.ok());
  // Nested objects flatten to dotted keys.
  EXPECT_EQ(file->at("smtp.url"), "smtp://mail.example:587");

  char e1[] = "VELLAM_SMTP_PASSWORD=from-env";
  char e2[] = "VELLAM_LISTEN=127.0.0.1:9100";
  char e3[] = "UNRELATED=1";
  char* envp[] = {e1, e2, e3, nullptr};
  auto env = layerFromEnv(envp);
  // Only the two VELLAM_ variables are kept.
  EXPECT_EQ(env.size(), 2u);

  std::string configPath;
  // Both --key=value and --key value forms are read; --config goes to configPath and a bare
  // boolean flag needs no value.
  auto flags = layerFromArgs({"--listen=127.0.0.1:0", "--config", "/etc/v.json", "--revoke-other-sessions",
                              "--database", "postgresql://vellam@127.0.0.1:5432/vellam", "--cors-origin",
                              "https://c.example"},
                             &configPath);
  ASSERT_TRUE(flags.ok());
  EXPECT_EQ(configPath, "/etc/v.json");

  auto s = resolveSettings({*file, env, *flags}, "/home/w");
  ASSERT_TRUE(s.ok()) << s.error().error;
  EXPECT_EQ(s->port, 0);
  EXPECT_EQ(s->smtp.password, "from-env");
  EXPECT_EQ(s->smtp.from, "栖文 <no-reply@example.com>");
  EXPECT_TRUE(s->localCodes);
  EXPECT_TRUE(s->revokeOtherSessions);
  EXPECT_TRUE(s->usesPostgres());
  // "2/120" reads as limit 2 over a 120-second window.
  EXPECT_EQ(s->sendPerTarget.limit, 2);
  EXPECT_EQ(s->sendPerTarget.windowSeconds, 120);
  ASSERT_EQ(s->corsOrigins.size(), 1u);  // flags replace the file's list
  EXPECT_EQ(s->corsOrigins[0], "https://c.example");
}

TEST(Settings, RejectsUnknownKeysAndBadValues) {
  // A misspelt key fails when the layer is built.
  EXPECT_FALSE(layerFromJson(nlohmann::json::parse(R"({"listne": "x"})")).ok());
  EXPECT_FALSE(layerFromArgs({"--no-such-thing"}, nullptr).ok());
  EXPECT_FALSE(layerFromArgs({"stray"}, nullptr).ok());
  // Each pair alone: listen without host, port above 65535, a non-boolean, a zero limit, no
  // window, zero threads, a negative TTL.
  for (auto [key, value] : std::initializer_list<std::pair<const char*, const char*>>{
           {"listen", "8787"}, {"listen", "h:99999"}, {"local_codes", "maybe"}, {"rate.send_target", "0/60"},
           {"rate.send_target", "5"}, {"threads", "0"}, {"code_ttl_seconds", "-1"}}) {
    auto s = resolveSettings({{{key, value}}}, "/home/w");
    EXPECT_FALSE(s.ok()) << key << "=" << value;
  }
  // An SMTP URL without a sender address is refused.
  auto noFrom = resolveSettings({{{"smtp.url", "smtp://x"}}}, "/home/w");
  EXPECT_FALSE(noFrom.ok());
}
