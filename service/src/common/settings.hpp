#pragma once
// Service settings. Sources, lowest to highest priority: a JSON config file,
// VELLAM_* environment variables, command-line flags. Each source becomes a
// flat layer of dotted keys ("smtp.url", "rate.send_target"); layers are merged
// and then parsed and checked once. Secrets have no built-in value.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "http/reply.hpp"

namespace vellam {

struct RateRule {
  int64_t limit = 0;
  int64_t windowSeconds = 0;
};

struct SmtpSettings {
  std::string url;  // smtp://host:587 (STARTTLS when offered) or smtps://host:465
  std::string username;
  std::string password;
  std::string from;
  bool configured() const { return !url.empty() && !from.empty(); }
};

struct Settings {
  std::string host = "127.0.0.1";
  int port = 8787;  // 0 picks a free port (logged at start)
  std::string dataDir;
  std::string databaseUrl;  // "postgresql://..." or a SQLite file path
  bool localCodes = false;  // verification codes go to the log instead of out
  SmtpSettings smtp;
  std::vector<std::string> corsOrigins;
  bool revokeOtherSessions = false;
  bool trustForwardedFor = false;
  size_t maxBodyBytes = 1024 * 1024;  // routes may allow more
  int threads = 8;  // workers that run handlers; connections cost none
  int idleTimeoutSeconds = 60;  // a connection waiting for the first byte of its next request
  int headTimeoutSeconds = 10;  // from that first byte until the request head is complete
  int bodyTimeoutSeconds = 30;  // the longest pause while a body arrives or a reply is taken
  int64_t codeTtlSeconds = 600;
  int codeMaxAttempts = 5;
  int64_t sessionTtlDays = 30;
  std::string codeSecret;  // key for code hashes; random per process when unset
  RateRule sendPerTarget{1, 60};
  RateRule sendPerAddress{10, 3600};
  RateRule loginFailuresPerAccount{5, 900};
  RateRule loginPerAddress{30, 300};
  RateRule resetPerAccount{5, 3600};
  RateRule resetPerAddress{20, 3600};
  bool syncEnabled = true;
  int64_t syncMaxProjects = 500;  // live cloud projects per user
  int64_t syncMaxUserBytes = int64_t{2} << 30;  // their stored size together
  RateRule aiPerUser{30, 60};  // AI relay calls per signed-in user
  int aiUpstreamIdleSeconds = 120;  // an upstream silent this long is given up
  int aiUpstreamMaxSeconds = 900;  // the longest one upstream call may take

  bool usesPostgres() const;
};

using SettingLayer = std::map<std::string, std::string>;

// Nested objects flatten to dotted keys, arrays to comma-separated lists.
Result<SettingLayer> layerFromJson(const nlohmann::json& doc);
Result<SettingLayer> layerFromFile(const std::string& path);
// VELLAM_SMTP_PASSWORD → smtp.password; only known keys are taken.
SettingLayer layerFromEnv(char** envp);
// --listen 0.0.0.0:80, --smtp-url=..., --local-codes (a bare flag means true).
// `configPath` receives --config; the rest must be known settings.
Result<SettingLayer> layerFromArgs(const std::vector<std::string>& args, std::string* configPath);

// Later layers win. Unknown keys and malformed values are errors.
Result<Settings> resolveSettings(const std::vector<SettingLayer>& layers, const std::string& homeDir);

// Loads file (from --config or VELLAM_CONFIG), env and flags in that order.
Result<Settings> loadSettings(const std::vector<std::string>& args, char** envp);

}  // namespace vellam
