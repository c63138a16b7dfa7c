/*
 * Builds the service settings from a stack of string layers. Flags, an optional JSON file and
 * VELLAM_ environment variables each become a map of dotted keys, and loadSettings stacks them
 * over a data_dir default taken from XDG_DATA_HOME. resolveSettings merges the stack and converts
 * it into one Settings value. kKeys is the single list of accepted keys for every source, and
 * environment variable names are derived from it. Any unknown key or malformed value stops the
 * load with a 400 "invalid_setting" error.
 */
#include "common/settings.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vellam {
namespace {

// Every accepted dotted key. layerFromJson, layerFromArgs and resolveSettings reject any other
// key, and layerFromEnv looks up only these.
constexpr std::array kKeys = {
    "listen",          "data_dir",           "database_url",       "local_codes",
    "smtp.url",        "smtp.username",      "smtp.password",      "smtp.from",
    "cors_origins",    "revoke_other_sessions", "trust_forwarded_for", "max_body_bytes",
    "threads",         "code_ttl_seconds",   "code_max_attempts",  "session_ttl_days",
    "code_secret",     "rate.send_target",   "rate.send_address",  "rate.login_account",
    "rate.login_address", "rate.reset_account", "rate.reset_address", "idle_timeout_seconds",
    "head_timeout_seconds", "body_timeout_seconds", "sync.enabled", "sync.max_projects",
    "sync.max_user_bytes", "rate.ai_user",     "ai.upstream_idle_seconds", "ai.upstream_max_seconds",
};

bool knownKey(const std::string& key) {
  return std::find(kKeys.begin(), kKeys.end(), key) != kKeys.end();
}

ApiError settingError(const std::string& text) { return apiError(400, "invalid_setting", text); }

// {"smtp":{"url":"x"},"cors_origins":["a","b"],"threads":4} gives "smtp.url"="x",
// "cors_origins"="a,b" and "threads"="4". A null leaves its key out of the layer, so a lower
// layer's value stays.
void flatten(const nlohmann::json& node, const std::string& prefix, SettingLayer& out) {
  if (node.is_object()) {
    for (auto& [k, v] : node.items()) flatten(v, prefix.empty() ? k : prefix + "." + k, out);
  } else if (node.is_array()) {
    std::string joined;
    for (auto& v : node) {
      if (!joined.empty()) joined += ",";
      // Non-string array elements keep their JSON text, so [1,"a"] joins as "1,a".
      joined += v.is_string() ? v.get<std::string>() : v.dump();
    }
    out[prefix] = joined;
  } else if (node.is_string()) {
    out[prefix] = node.get<std::string>();
  } else if (!node.is_null()) {
    out[prefix] = node.dump();
  }
}

// "smtp-url" becomes "smtp_url" and then "smtp.url"; "rate-send-target" becomes
// "rate.send_target", because only the underscore ending the group prefix turns into a dot.
std::string keyFromFlag(std::string name) {
  std::replace(name.begin(), name.end(), '-', '_');
  if (name == "database") name = "database_url";
  if (name == "cors_origin") name = "cors_origins";
  for (const std::string group : {"smtp_", "rate_", "sync_", "ai_"})
    if (name.rfind(group, 0) == 0) name[group.size() - 1] = '.';
  return name;
}

// The whole text must be a number. from_chars takes no leading space or plus sign, and values out
// of range fail, so " 5" and "5x" are both rejected.
template <class T>
bool parseNumber(const std::string& s, T& out) {
  const auto* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && p == end;
}

bool parseBool(const std::string& s, bool& out) {
  if (s == "true" || s == "1" || s == "on" || s == "yes") return out = true, true;
  if (s == "false" || s == "0" || s == "off" || s == "no") return out = false, true;
  return false;
}

// "5/900": five events per 900 seconds.
bool parseRule(const std::string& s, RateRule& out) {
  const auto slash = s.find('/');
  if (slash == std::string::npos) return false;
  RateRule r;
  if (!parseNumber(s.substr(0, slash), r.limit) || !parseNumber(s.substr(slash + 1), r.windowSeconds))
    return false;
  // A limit or window below one is rejected, and out is written only on success, so "0/60" or "5/"
  // leave it unchanged.
  if (r.limit < 1 || r.windowSeconds < 1) return false;
  out = r;
  return true;
}

std::vector<std::string> splitList(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  std::string item;
  while (std::getline(in, item, ',')) {
    // An item of only spaces and tabs is emptied here and then dropped, so " a, ,b " gives ["a",
    // "b"].
    item.erase(0, item.find_first_not_of(" \t"));
    item.erase(item.find_last_not_of(" \t") + 1);
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

}  // namespace

bool Settings::usesPostgres() const {
  // Any other value, including a bare file path, is taken as SQLite.
  return databaseUrl.rfind("postgresql://", 0) == 0 || databaseUrl.rfind("postgres://", 0) == 0;
}

Result<SettingLayer> layerFromJson(const nlohmann::json& doc) {
  // A top-level array or scalar is refused before flattening, so every key comes from an object
  // path.
  if (!doc.is_object()) return settingError("配置文件须为 JSON 对象");
  SettingLayer layer;
  flatten(doc, "", layer);
  // Checked after flattening, so a misspelt key at any depth, or an object placed under a known
  // key, fails the whole file.
  for (auto& [k, v] : layer)
    if (!knownKey(k)) return settingError("未知的配置项：" + k);
  return layer;
}

Result<SettingLayer> layerFromFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return settingError("无法读取配置文件：" + path);
  auto doc = nlohmann::json::parse(in, nullptr, false);
  if (doc.is_discarded()) return settingError("配置文件不是有效的 JSON：" + path);
  return layerFromJson(doc);
}

SettingLayer layerFromEnv(char** envp) {
  SettingLayer layer;
  for (const char* key : kKeys) {
    std::string name = "VELLAM_";
    for (const char* c = key; *c; ++c)
      name += (*c == '.') ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    const std::string prefix = name + "=";
    for (char** e = envp; e && *e; ++e)
      if (std::string_view(*e).rfind(prefix, 0) == 0) layer[key] = *e + prefix.size();
  }
  return layer;
}

Result<SettingLayer> layerFromArgs(const std::vector<std::string>& args, std::string* configPath) {
  SettingLayer layer;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) != 0) return settingError("无法识别的参数：" + arg);
    std::string name = arg.substr(2), value;
    const auto eq = name.find('=');
    if (eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    } else if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) {
      value = args[++i];
    } else {
      value = "true";
    }
    // --config names the file layer and is not a setting itself.
    if (name == "config") {
      if (configPath) *configPath = value;
      continue;
    }
    const std::string key = keyFromFlag(name);
    if (!knownKey(key)) return settingError("未知的参数：--" + name);
    // Repeated --cors-origin flags build up one comma list; any other repeated flag keeps its last
    // value.
    if (key == "cors_origins" && layer.count(key)) value = layer[key] + "," + value;
    layer[key] = value;
  }
  return layer;
}

Result<Settings> resolveSettings(const std::vector<SettingLayer>& layers, const std::string& homeDir) {
  SettingLayer merged;
  // Later layers overwrite earlier ones key by key, and keys absent from every layer keep the
  // Settings defaults.
  for (const auto& layer : layers)
    for (const auto& [k, v] : layer) merged[k] = v;

  Settings s;
  for (const auto& [key, value] : merged) {
    if (!knownKey(key)) return settingError("未知的配置项：" + key);
    bool ok = true;
    if (key == "listen") {
      // The last colon splits host from port, so "[::1]:8080" gives host "[::1]" and port 8080. An
      // empty host, or a port outside 0 to 65535, is an error.
      const auto colon = value.rfind(':');
      ok = colon != std::string::npos && colon > 0 && parseNumber(value.substr(colon + 1), s.port) &&
           s.port >= 0 && s.port <= 65535;
      if (ok) s.host = value.substr(0, colon);
    } else if (key == "data_dir") s.dataDir = value;
    else if (key == "database_url") s.databaseUrl = value;
    else if (key == "local_codes") ok = parseBool(value, s.localCodes);
    else if (key == "smtp.url") s.smtp.url = value;
    else if (key == "smtp.username") s.smtp.username = value;
    else if (key == "smtp.password") s.smtp.password = value;
    else if (key == "smtp.from") s.smtp.from = value;
    else if (key == "cors_origins") s.corsOrigins = splitList(value);
    else if (key == "revoke_other_sessions") ok = parseBool(value, s.revokeOtherSessions);
    else if (key == "trust_forwarded_for") ok = parseBool(value, s.trustForwardedFor);
    else if (key == "max_body_bytes") ok = parseNumber(value, s.maxBodyBytes) && s.maxBodyBytes >= 1024;
    else if (key == "threads") ok = parseNumber(value, s.threads) && s.threads >= 1 && s.threads <= 256;
    else if (key == "idle_timeout_seconds") ok = parseNumber(value, s.idleTimeoutSeconds) && s.idleTimeoutSeconds >= 1;
    else if (key == "head_timeout_seconds") ok = parseNumber(value, s.headTimeoutSeconds) && s.headTimeoutSeconds >= 1;
    else if (key == "body_timeout_seconds") ok = parseNumber(value, s.bodyTimeoutSeconds) && s.bodyTimeoutSeconds >= 1;
    else if (key == "code_ttl_seconds") ok = parseNumber(value, s.codeTtlSeconds) && s.codeTtlSeconds >= 1;
    else if (key == "code_max_attempts") ok = parseNumber(value, s.codeMaxAttempts) && s.codeMaxAttempts >= 1;
    else if (key == "session_ttl_days") ok = parseNumber(value, s.sessionTtlDays) && s.sessionTtlDays >= 1;
    else if (key == "code_secret") s.codeSecret = value;
    else if (key == "rate.send_target") ok = parseRule(value, s.sendPerTarget);
    else if (key == "rate.send_address") ok = parseRule(value, s.sendPerAddress);
    else if (key == "rate.login_account") ok = parseRule(value, s.loginFailuresPerAccount);
    else if (key == "rate.login_address") ok = parseRule(value, s.loginPerAddress);
    else if (key == "rate.reset_account") ok = parseRule(value, s.resetPerAccount);
    else if (key == "rate.reset_address") ok = parseRule(value, s.resetPerAddress);
    else if (key == "sync.enabled") ok = parseBool(value, s.syncEnabled);
    else if (key == "sync.max_projects") ok = parseNumber(value, s.syncMaxProjects) && s.syncMaxProjects >= 1;
    else if (key == "sync.max_user_bytes") ok = parseNumber(value, s.syncMaxUserBytes) && s.syncMaxUserBytes >= 1024;
    else if (key == "rate.ai_user") ok = parseRule(value, s.aiPerUser);
    else if (key == "ai.upstream_idle_seconds") ok = parseNumber(value, s.aiUpstreamIdleSeconds) && s.aiUpstreamIdleSeconds >= 1;
    else if (key == "ai.upstream_max_seconds") ok = parseNumber(value, s.aiUpstreamMaxSeconds) && s.aiUpstreamMaxSeconds >= 1;
    // The map iterates in key order, so the alphabetically first bad value is the one reported.
    if (!ok) return settingError("配置项 " + key + " 的值不正确：" + value);
  }

  // Runs only when no layer set data_dir, for example when XDG_DATA_HOME was unset or empty. HOME
  // then supplies the default, and with neither the load fails.
  if (s.dataDir.empty()) {
    if (homeDir.empty()) return settingError("请设置 data_dir（数据目录）");
    s.dataDir = homeDir + "/.local/share/vellam-service";
  }
  if (s.databaseUrl.empty()) s.databaseUrl = s.dataDir + "/vellam.db";
  // A "sqlite:" prefix is dropped, so "sqlite:/srv/v.db" becomes the path "/srv/v.db".
  if (s.databaseUrl.rfind("sqlite:", 0) == 0) s.databaseUrl.erase(0, 7);
  // An smtp.url without a sender address is refused; a from without a url passes.
  if (!s.smtp.url.empty() && s.smtp.from.empty())
    return settingError("已设置 smtp.url，还需设置 smtp.from（发件地址）");
  return s;
}

Result<Settings> loadSettings(const std::vector<std::string>& args, char** envp) {
  std::string configPath;
  // Flags are parsed first so that --config can choose the file, but their layer is still pushed
  // last and wins over all others.
  auto flags = layerFromArgs(args, &configPath);
  if (!flags) return flags.error();
  if (configPath.empty())
    if (const char* p = std::getenv("VELLAM_CONFIG")) configPath = p;
  std::vector<SettingLayer> layers(1);  // defaults from the environment's conventions
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    layers[0]["data_dir"] = std::string(xdg) + "/vellam-service";
  if (!configPath.empty()) {
    auto file = layerFromFile(configPath);
    if (!file) return file.error();
    layers.push_back(std::move(*file));
  }
  layers.push_back(layerFromEnv(envp));
  layers.push_back(std::move(*flags));
  std::string home;
  if (const char* h = std::getenv("HOME")) home = h;
  return resolveSettings(layers, home);
}

}  // namespace vellam
