/*
 * Decides from request facts alone whether a backup request on the page scheme may go ahead and
 * which action it is, and shapes the JSON the handler answers with. The checks run in a fixed
 * order: caller window, origin, path, method, ids, then size. A request from the wrong window
 * therefore gets 403 before its path is looked at.
 */
#include "commands/backups/backup_route.hpp"

namespace vellam::backups {
namespace {

RouteDecision refuse(int status, std::string text) {
  RouteDecision d;
  d.status = status;
  d.error = std::move(text);
  return d;
}

}  // namespace

bool isBackupRoute(std::string_view path) { return path.substr(0, kRoutePrefix.size()) == kRoutePrefix; }

RouteDecision checkBackupRoute(const RouteRequest& request, const RoutePolicy& policy) {
  if (!request.windowLabel || *request.windowLabel != policy.mainLabel) return refuse(403, "只有主窗口可以管理备份");
  if (request.windowOrigin != policy.appOrigin || (request.originHeader && *request.originHeader != policy.appOrigin)) {
    return refuse(403, "只有本应用的页面可以管理备份");
  }
  if (!isBackupRoute(request.path)) return refuse(404, "未找到");
  const std::string_view rest = std::string_view(request.path).substr(kRoutePrefix.size());
  // Everything up to the first '/' after the prefix is the project id, and a further '/' means a
  // file read. Example: "__host/backups/abc" is a POST save of "abc", while "__host/backups/abc/"
  // is a GET read whose empty name fails with 400.
  const auto slash = rest.find('/');
  const std::string_view projectId = rest.substr(0, slash);
  const bool forFile = slash != std::string_view::npos;
  const std::string_view method = request.method;
  if (forFile ? method != "GET" : method != "POST") return refuse(405, "不支持的请求方法");
  if (!validProjectId(projectId)) return refuse(400, "项目标识无效，无法读写备份");
  RouteDecision d;
  d.projectId = std::string(projectId);
  if (forFile) {
    const std::string_view name = rest.substr(slash + 1);
    if (!parseBackupFileName(name)) return refuse(400, "备份文件名无效");
    d.action = RouteAction::Read;
    d.fileName = std::string(name);
    return d;
  }
  // A missing Content-Length passes here; only a declared size above maxBytes is refused.
  if (request.contentLength && *request.contentLength > policy.maxBytes) return refuse(413, "项目文件过大，无法备份");
  return d;
}

std::string isoTime(std::int64_t ms) {
  const std::string n = backupFileName(ms);
  return n.substr(0, 4) + "-" + n.substr(4, 2) + "-" + n.substr(6, 2) + "T" + n.substr(9, 2) + ":" + n.substr(11, 2) + ":" +
         n.substr(13, 2) + "." + n.substr(15, 3) + "Z";
}

nlohmann::json entriesValue(const std::vector<BackupEntry>& entries) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& e : entries) out.push_back({{"file_name", e.fileName}, {"saved_at", isoTime(e.savedAtMs)}, {"size", e.size}});
  return out;
}

std::string errorJson(const std::string& text) { return nlohmann::json{{"error", text}}.dump(); }

}  // namespace vellam::backups
