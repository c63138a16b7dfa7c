/*
 * Registers the "ai" and "user" admin groups. ai upstream set checks every option into an
 * UpstreamRecord before AiRepository::setUpstream stores it. list prints each stored record on one
 * line. remove deletes by feature and role, which default to "*" and "". user disable|enable finds
 * the account through AuthRepository and marks it in AiRepository. Only the key file's path or the
 * variable's name is stored, and set checks a key file is readable before storing its path.
 */
#include "ai/ai_admin.hpp"

#include <charconv>
#include <cstdlib>
#include <filesystem>

#include "auth/validation.hpp"
#include "common/text.hpp"
#include "common/time.hpp"

namespace vellam {
namespace {

bool startsWithNoCase(const std::string& s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

// "https://host/v1/" and "https://host/v1/chat/completions" both mean "https://host/v1".
std::optional<std::string> baseUrl(std::string url) {
  if (!startsWithNoCase(url, "http://") && !startsWithNoCase(url, "https://")) return std::nullopt;
  for (const unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return std::nullopt;
  constexpr std::string_view kPath = "/chat/completions";
  if (url.size() > kPath.size() && url.ends_with(kPath)) url.resize(url.size() - kPath.size());
  while (url.ends_with("/")) url.pop_back();
  if (url.find("://") + 3 >= url.size()) return std::nullopt;
  return url;
}

// The empty role is accepted and means the feature's default. Otherwise a role has at most 32
// characters, each a lowercase letter, digit, "_" or "-".
bool validRole(const std::string& role) {
  if (role.size() > 32) return false;
  for (const char c : role)
    if (!(std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '_' ||
          c == '-'))
      return false;
  return true;
}

// Non-empty, not starting with a digit, and made only of letters, digits and "_".
bool validEnvName(const std::string& name) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  for (const char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

// One line per stored upstream. The key appears only by its source and reference, and an empty
// role is shown as the default label.
std::string describe(const UpstreamRecord& u) {
  std::string key = "无密钥";
  if (u.keySource == KeySource::File) key = "密钥文件 " + u.keyRef;
  if (u.keySource == KeySource::Env) key = "密钥环境变量 " + u.keyRef;
  return u.feature + "  " + (u.role.empty() ? "默认" : u.role) + "  " + u.baseUrl + "  " + u.model + "  " + key +
         "  上限 " + std::to_string(u.maxTokens) + " tokens";
}

std::string scope(const UpstreamRecord& u) {
  return (u.feature == kAnyFeature ? std::string("所有功能") : "功能 " + u.feature) +
         (u.role.empty() ? "" : "（" + u.role + "）");
}

// --key is refused before anything else, even when the other words are wrong. Nothing is stored
// until every check below has passed, so a refusal leaves the stored upstream unchanged.
int setUpstream(const AdminWords& w, AdminIo& io, AiRepository& repo) {
  if (w.has("key")) {
    io.err << "密钥不能写在命令行上：请用 --key-file 文件 或 --key-env 环境变量名\n";
    return kAdminRefused;
  }
  if (w.pos.size() != 3 || !w.has("base") || !w.has("model")) return kAdminUsage;
  // Exactly one key source must be given. For example, --key-file together with --no-key counts 2
  // and is refused. --no-key leaves keySource None and keyRef empty.
  const int keySources = int(w.has("key-file")) + int(w.has("key-env")) + int(w.has("no-key"));
  if (keySources != 1) {
    io.err << "请给出 --key-file、--key-env 或 --no-key 中的一项\n";
    return kAdminRefused;
  }
  UpstreamRecord u;
  // Without --feature the record applies to every feature ("*"). A named feature must start with
  // "ai." and be at most 64 bytes.
  u.feature = w.option("feature", kAnyFeature);
  u.role = w.option("role");
  u.model = trim(w.option("model"));
  if (u.feature != kAnyFeature && (u.feature.rfind("ai.", 0) != 0 || u.feature.size() > 64)) {
    io.err << "功能须为 * 或以 ai. 开头的功能名：" << u.feature << "\n";
    return kAdminRefused;
  }
  if (!validRole(u.role)) {
    io.err << "模型角色只能由小写字母、数字、_ 和 - 组成（至多 32 个）\n";
    return kAdminRefused;
  }
  const auto base = baseUrl(trim(w.option("base")));
  if (!base) {
    io.err << "上游地址须以 http:// 或 https:// 开头\n";
    return kAdminRefused;
  }
  u.baseUrl = *base;
  if (u.model.empty() || u.model.size() > 200) {
    io.err << "请给出模型名\n";
    return kAdminRefused;
  }
  // Without --max-tokens the ceiling stays at kDefaultMaxTokensCeiling. Values like "1e3", "+5" or
  // "0" are refused.
  if (w.has("max-tokens")) {
    const std::string v = w.option("max-tokens");
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), u.maxTokens);
    if (ec != std::errc() || p != v.data() + v.size() || u.maxTokens < 1 || u.maxTokens > 1000000) {
      io.err << "--max-tokens 须为 1 到 1000000 之间的整数\n";
      return kAdminRefused;
    }
  }
  if (w.has("key-file")) {
    u.keySource = KeySource::File;
    std::error_code ec;
    // The path is stored absolute and normalised, so it names the same file whatever the reading
    // process's working directory is. Example: "keys/../k" run from /srv becomes "/srv/k".
    u.keyRef = std::filesystem::absolute(w.option("key-file"), ec).lexically_normal().string();
    if (ec || !readUpstreamKey(u)) {
      io.err << "无法从文件读取密钥：" << w.option("key-file") << "（文件须存在、可读，内容为一行密钥）\n";
      return kAdminRefused;
    }
  } else if (w.has("key-env")) {
    u.keySource = KeySource::Env;
    u.keyRef = w.option("key-env");
    if (!validEnvName(u.keyRef)) {
      io.err << "环境变量名不正确：" << u.keyRef << "\n";
      return kAdminRefused;
    }
    // A variable missing from this shell only prints a notice, and the record is still stored,
    // because the service process reads it from its own environment.
    if (!readUpstreamKey(u))
      io.out << "注意：当前环境中没有 " << u.keyRef << "，服务进程须在带有它的环境中启动\n";
  }
  // Stored by feature and role, replacing any earlier upstream with the same pair.
  repo.setUpstream(u, nowMs());
  io.out << "已设置" << scope(u) << "的 AI 上游：" << u.baseUrl << "  " << u.model << "\n";
  return kAdminDone;
}

int upstream(const AdminWords& w, AdminIo& io, AiRepository& repo) {
  if (w.pos.size() < 2 || w.pos[1] != "upstream") return kAdminUsage;
  // The verb is the third word, after "ai upstream".
  const std::string verb = w.pos.size() > 2 ? w.pos[2] : "";
  if (verb == "set") return setUpstream(w, io, repo);
  if (verb == "list" && w.pos.size() == 3) {
    const auto all = repo.upstreams();
    if (all.empty()) io.out << "尚未设置 AI 上游（AI 请求将得到“未配置”）\n";
    for (const auto& u : all) io.out << describe(u) << "\n";
    return kAdminDone;
  }
  // remove takes its target only from options. With none, it deletes the ("*", "") upstream.
  if (verb == "remove" && w.pos.size() == 3) {
    UpstreamRecord u;
    u.feature = w.option("feature", kAnyFeature);
    u.role = w.option("role");
    if (!repo.removeUpstream(u.feature, u.role)) {
      io.err << scope(u) << "没有单独设置的 AI 上游\n";
      return kAdminRefused;
    }
    io.out << "已删除" << scope(u) << "的 AI 上游\n";
    return kAdminDone;
  }
  return kAdminUsage;
}

// Needs exactly user disable|enable ACCOUNT. The account is normalised for lookup and echoed as
// typed.
int user(const AdminWords& w, AdminIo& io, AiRepository& repo, AuthRepository& auth) {
  if (w.pos.size() != 3 || (w.sub() != "disable" && w.sub() != "enable")) return kAdminUsage;
  const auto found = auth.findUserByAccount(normaliseAccount(w.pos[2]));
  if (!found) {
    io.err << "找不到账号：" << w.pos[2] << "\n";
    return kAdminRefused;
  }
  const bool disable = w.sub() == "disable";
  repo.setUserDisabled(found->id, disable, nowMs());
  io.out << "账号 " << w.pos[2] << (disable ? " 已禁用" : " 已恢复") << "\n";
  return kAdminDone;
}

}  // namespace

void registerAiAdmin(AdminCommands& admin, AiRepository& repo, AuthRepository& auth) {
  admin.add("ai",
            "  ai upstream set --base 地址 --model 模型 (--key-file 文件 | --key-env 变量名 | --no-key)\n"
            "                  [--feature ai.assistant|*] [--role scan] [--max-tokens N]\n"
            "  ai upstream list | remove [--feature 功能] [--role 角色]\n",
            [&repo](const AdminWords& w, AdminIo& io) { return upstream(w, io, repo); });
  admin.add("user", "  user disable 账号 | enable 账号   （禁用的账号不能使用 AI 功能）\n",
            [&repo, &auth](const AdminWords& w, AdminIo& io) { return user(w, io, repo, auth); });
}

}  // namespace vellam
