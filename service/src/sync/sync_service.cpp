/*
 * HTTP handlers for cloud sync. Each one starts with signedIn (status uses a session lookup that
 * also carries quota usage) and validates the request before touching SyncRepository. put turns
 * the project into canonical JSON, hashes that text, and loops over reading the head and deciding
 * between a no-op, a conflict, gone, a quota refusal, an insert or a conditional replace. get
 * splices the stored text into the response instead of parsing it again. Prefs are rebuilt from
 * the allowed fields only before they are saved.
 */
#include "sync/sync_service.hpp"

#include "auth/crypto.hpp"
#include "common/log.hpp"
#include "common/text.hpp"
#include "common/time.hpp"
#include "http/json_body.hpp"
#include "sync/canonical_json.hpp"

namespace vellam {
namespace {

constexpr size_t kMaxUidBytes = 128;
constexpr size_t kMaxNameChars = 200;
constexpr size_t kMaxPrefKeyBytes = 128;
constexpr const char* kUnnamed = "未命名项目";

// An empty clientModifiedAt is sent as null, and updatedAt is stored in ms and converted by
// isoTime.
nlohmann::json entryJson(const CloudEntry& e) {
  return {{"projectUid", e.projectUid},
          {"syncCode", e.syncCode ? nlohmann::json(*e.syncCode) : nlohmann::json(nullptr)},
          {"name", e.name},
          {"clientModifiedAt", e.clientModifiedAt.empty() ? nlohmann::json(nullptr) : nlohmann::json(e.clientModifiedAt)},
          {"updatedAt", isoTime(e.updatedAt)},
          {"syncVersion", e.version},
          {"contentHash", e.contentHash},
          {"sizeBytes", e.sizeBytes}};
}

// A missing, empty, over-128-byte, non-UTF-8, control-character or slash-bearing uid is refused
// with 400.
Result<std::string> projectUid(const RequestContext& ctx) {
  const auto it = ctx.pathParams.find("uid");
  const std::string uid = it == ctx.pathParams.end() ? std::string() : it->second;
  if (uid.empty() || uid.size() > kMaxUidBytes || !isValidUtf8(uid) || hasControlChars(uid) ||
      uid.find('/') != std::string::npos)
    return apiError(400, "invalid_project_uid", "云端项目标识不正确");
  return uid;
}

// Returns empty for a missing or non-string field, so callers need only test for empty.
std::string textOf(const nlohmann::json& project, const char* key) {
  const auto it = project.find(key);
  return it != project.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The first `maxChars` code points of valid UTF-8 text.
std::string clip(const std::string& s, size_t maxChars) {
  // Counts lead bytes, then skips the continuation bytes of the last counted character. For two
  // 3-byte characters and maxChars 1, i reaches 1 and then 3, which keeps the first character
  // whole.
  size_t chars = 0, i = 0;
  for (; i < s.size() && chars < maxChars; ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ++chars;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  return s.substr(0, i);
}

ApiError conflict(const ProjectHead& head) {
  return apiError(409, "version_conflict", "云端已有较新版本", "云端版本 " + std::to_string(head.version));
}

// Adds the cloud's current version and hash so the client can see what it lost to.
Reply withHead(ApiError e, const ProjectHead& head) {
  Reply r = Reply::fail(e);
  r.body["message"] = "版本冲突";
  r.body["syncVersion"] = head.version;
  r.body["contentHash"] = head.contentHash;
  return r;
}

// coverPending is always false here, and moderationPending carries the project's review state.
Reply stored(const std::string& uid, int64_t version, const std::string& hash, bool reviewPending) {
  nlohmann::json body = {{"ok", true},          {"projectUid", uid},           {"syncVersion", version},
                         {"contentHash", hash}, {"coverPending", false},       {"moderationPending", reviewPending}};
  if (reviewPending) body["message"] = "内容已提交审核，通过后在云端生效";
  return Reply::ok(std::move(body));
}

}  // namespace

Result<SessionRecord> SyncService::signedIn(const RequestContext& ctx) {
  auto s = accounts_.authenticate(ctx);
  // Authentication is checked first, so a bad session gets its own error even when sync is off.
  if (!s) return s;
  if (!settings_.syncEnabled) return apiError(503, "sync_disabled", "云同步暂未开启");
  return s;
}

// Clients poll it: the session and the quota's usage come in one statement.
Reply SyncService::status(const RequestContext& ctx) {
  // When sync is off, the plain lookup is used and the reply carries only enabled: false.
  auto s = settings_.syncEnabled ? accounts_.authenticate(ctx, repo_.sessionWithUsage()) : accounts_.authenticate(ctx);
  if (!s) return Reply::fail(s.error());
  nlohmann::json body = {{"enabled", settings_.syncEnabled}};
  if (settings_.syncEnabled) {
    const auto used = SyncRepository::usageFrom(std::move(s->extra));
    body["quota"] = {{"maxProjects", settings_.syncMaxProjects},
                     {"maxBytes", settings_.syncMaxUserBytes},
                     {"maxProjectBytes", kMaxProjectBytes},
                     {"usedProjects", used.projects},
                     {"usedBytes", used.bytes}};
  }
  return Reply::ok(std::move(body));
}

Reply SyncService::prefs(const RequestContext& ctx) {
  auto s = signedIn(ctx);
  if (!s) return Reply::fail(s.error());
  nlohmann::json prefs = {{"localStorage", nlohmann::json::object()}, {"navCollapsed", nullptr}};
  if (auto text = repo_.prefs(s->user.id)) {
    // Parsing without exceptions turns unreadable stored text into a discarded value, which is not
    // an object, so the defaults above are returned.
    auto parsed = nlohmann::json::parse(*text, nullptr, false);
    if (parsed.is_object()) prefs = std::move(parsed);
  }
  return Reply::ok({{"prefs", std::move(prefs)}});
}

// Only text values under bounded keys, and the navigation's collapsed state.
Reply SyncService::savePrefs(const RequestContext& ctx) {
  auto s = signedIn(ctx);
  if (!s) return Reply::fail(s.error());
  const auto in = ctx.body.find("prefs");
  if (in == ctx.body.end() || !in->is_object()) return Reply::fail(apiError(400, "invalid_prefs", "偏好设置格式不正确"));
  // The object is built afresh: any other input field is dropped, and navCollapsed stays null
  // unless a boolean is sent.
  nlohmann::json out = {{"localStorage", nlohmann::json::object()}, {"navCollapsed", nullptr}};
  if (auto ls = in->find("localStorage"); ls != in->end() && !ls->is_null()) {
    if (!ls->is_object()) return Reply::fail(apiError(400, "invalid_prefs", "偏好设置格式不正确"));
    for (const auto& [key, value] : ls->items()) {
      if (key.empty() || key.size() > kMaxPrefKeyBytes || hasControlChars(key) || !value.is_string())
        return Reply::fail(apiError(400, "invalid_prefs", "偏好设置格式不正确", "键名过长或值不是文本"));
      out["localStorage"][key] = value;
    }
  }
  if (auto nav = in->find("navCollapsed"); nav != in->end() && nav->is_boolean()) out["navCollapsed"] = *nav;
  const std::string text = serializeJson(out);
  // The size check runs on the rebuilt text, the form that is actually stored.
  if (text.size() > kMaxPrefsBytes) return Reply::fail(frameworkError(413, kMaxPrefsBytes));
  repo_.savePrefs(s->user.id, text, nowMs());
  return Reply::ok({{"ok", true}, {"prefs", std::move(out)}});
}

Reply SyncService::list(const RequestContext& ctx) {
  auto s = signedIn(ctx);
  if (!s) return Reply::fail(s.error());
  nlohmann::json projects = nlohmann::json::array();
  for (const auto& e : repo_.list(s->user.id)) projects.push_back(entryJson(e));
  return Reply::ok({{"projects", std::move(projects)}});
}

Reply SyncService::reviewOverview(const RequestContext& ctx) {
  auto s = signedIn(ctx);
  if (!s) return Reply::fail(s.error());
  nlohmann::json projects = nlohmann::json::object();
  for (const auto& f : repo_.reviewFlags(s->user.id))
    projects[f.projectUid] = {{"pending", f.pending},
                              {"textRejected", f.textRejected},
                              {"coverRejected", f.coverRejected},
                              {"coverRejectedMessage", f.coverMessage},
                              {"message", f.message}};
  return Reply::ok({{"projects", std::move(projects)}});
}

// The stored text goes out as it is: a long book is not parsed again to be sent.
Reply SyncService::get(const RequestContext& ctx) {
  auto s = signedIn(ctx);
  if (!s) return Reply::fail(s.error());
  auto uid = projectUid(ctx);
  if (!uid) return Reply::fail(uid.error());
  auto p = repo_.load(s->user.id, *uid);
  if (!p) return Reply::fail(apiError(404, "project_not_found", "云端项目不存在"));
  nlohmann::json meta = entryJson(p->entry);
  meta["ok"] = true;
  std::string text = serializeJson(meta);
  // The splice relies on meta serialising as an object that ends in its brace, and on body being
  // complete JSON as put stored it.
  text.pop_back();  // the closing brace
  text.reserve(text.size() + p->body.size() + 16);
  text += ",\"project\":";
  text += p->body;
  text += '}';
  return Reply::okSerialized(std::make_shared<const std::string>(std::move(text)));
}

Reply SyncService::put(const RequestContext& ctx) {
  auto s = signedIn(ctx);
  if (!s) return Reply::fail(s.error());
  auto uid = projectUid(ctx);
  if (!uid) return Reply::fail(uid.error());
  const auto project = ctx.body.find("project");
  if (project == ctx.body.end() || !project->is_object())
    return Reply::fail(apiError(400, "invalid_project", "项目内容须为 JSON 对象"));
  std::optional<int64_t> expected;
  if (auto v = ctx.body.find("syncVersion"); v != ctx.body.end() && !v->is_null()) {
    if (!v->is_number_integer() || v->get<int64_t>() < 0)
      return Reply::fail(apiError(400, "invalid_version", "同步版本号不正确"));
    expected = v->get<int64_t>();
  }
  auto device = stringField(ctx.body, "deviceId", "设备标识", 128);
  if (!device) return Reply::fail(device.error());

  ProjectWrite w;
  // Hashing the canonical text rather than the request bytes gives the same hash for the same
  // project, however the client formatted it.
  w.body = canonicalJson(*project);
  w.entry.projectUid = *uid;
  w.entry.contentHash = crypto::sha256Hex(w.body);
  // Clipping before trimming applies the 200-code-point limit to the raw name; a blank result
  // becomes kUnnamed.
  const std::string name = trim(clip(textOf(*project, "name"), kMaxNameChars));
  w.entry.name = name.empty() ? kUnnamed : name;
  const std::string code = textOf(*project, "syncCode");
  // An unusable syncCode is stored as NULL rather than refused.
  if (!code.empty() && code.size() <= 64 && !hasControlChars(code)) w.entry.syncCode = code;
  w.entry.clientModifiedAt = clip(textOf(*project, "modifiedAt"), 40);
  if (w.entry.clientModifiedAt.empty()) w.entry.clientModifiedAt = clip(textOf(*project, "createdAt"), 40);
  // An empty deviceId falls back to the request's device key.
  w.deviceKey = device->empty() ? ctx.device.key : *device;
  const int64_t userId = s->user.id;

  // Another instance may write between reading the head and writing; every write
  // is conditional, so the loop ends in a success or a 409 within a few turns.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const int64_t now = nowMs();
    const auto head = repo_.head(userId, *uid);
    if (head && !head->deleted) {
      // When the content matches the stored copy and the client sent no version or the current
      // one, the reply reports success without writing.
      if (head->contentHash == w.entry.contentHash && (!expected || *expected == head->version))
        return stored(*uid, head->version, head->contentHash, head->reviewPending);
      // Different content needs the client's version to equal the stored one. Otherwise the reply
      // is 409, for example a client at 3 while the cloud holds 4.
      if (!expected || *expected != head->version) return withHead(conflict(*head), *head);
    } else if (head && head->deleted && expected) {
      return Reply::fail(apiError(410, "project_deleted", "该项目已从云端删除", "如需重新上传，请在本机手动上传"));
    }
    // Usage leaves out this uid, so a replacement counts only its new size. With a limit of 5 and
    // five live projects including this one, 4 + 1 passes.
    const auto used = repo_.usage(userId, *uid);
    if (used.projects + 1 > settings_.syncMaxProjects)
      return Reply::fail(apiError(403, "sync_quota_projects", "云端项目数量已达上限",
                                  "最多 " + std::to_string(settings_.syncMaxProjects) + " 个项目"));
    if (used.bytes + static_cast<int64_t>(w.body.size()) > settings_.syncMaxUserBytes)
      return Reply::fail(apiError(403, "sync_quota_bytes", "云端存储空间已满", "请先删除不需要的云端项目"));
    if (!head) {
      if (repo_.insert(userId, w, now)) {
        log::info("sync_stored", {{"user", userId}, {"version", 1}, {"bytes", w.body.size()}});
        return stored(*uid, 1, w.entry.contentHash, false);
      }
      // insert lost to a concurrent insert, so the next turn reads that row's head.
      continue;
    }
    // The replace is conditional on the version just read; nullopt means another write came in
    // between, so the loop reads again.
    if (auto version = repo_.replace(userId, w, head->version, now)) {
      log::info("sync_stored", {{"user", userId}, {"version", *version}, {"bytes", w.body.size()}});
      return stored(*uid, *version, w.entry.contentHash, head->reviewPending && !head->deleted);
    }
  }
  // Four lost races in a row end in 503.
  return Reply::fail(apiError(503, "busy", "服务繁忙，请稍后再试"));
}

Reply SyncService::remove(const RequestContext& ctx) {
  auto s = signedIn(ctx);
  if (!s) return Reply::fail(s.error());
  auto uid = projectUid(ctx);
  if (!uid) return Reply::fail(uid.error());
  // false covers both an unknown uid and one already deleted, so both answer 404.
  if (!repo_.markDeleted(s->user.id, *uid, nowMs()))
    return Reply::fail(apiError(404, "project_not_found", "云端项目不存在"));
  return Reply::ok({{"ok", true}});
}

}  // namespace vellam
