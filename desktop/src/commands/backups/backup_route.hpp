#pragma once
// The byte path of automatic backups on the app's own page scheme, so a project file travels as
// a request body instead of Base64 text inside a command message:
//   POST <origin>/__host/backups/<projectId>             body: the project file; writes it as a
//        new backup and rotates, as "backup_save_project"; answers the list as JSON.
//   GET  <origin>/__host/backups/<projectId>/<fileName>  answers the backup's bytes.
// Failures answer {"error": "<Chinese text>"} with 400/403/404/405/413/500.
//
// The same right as the backup commands: only a page of the app's origin in the main window.
// The checks here need no GTK; the scheme handler supplies what it learnt of the request.
// The page sends the file as a typed array: WebKitGTK 2.50 fails inside
// webkit_uri_scheme_request_get_http_body on a Blob body, so the body is only touched once
// these checks have placed the request in the app's own page.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/backups/backup_store.hpp"

namespace vellam::backups {

inline constexpr std::string_view kRoutePrefix = "__host/backups/";
inline constexpr std::uint64_t kMaxUploadBytes = 256ull << 20;

// A path under the origin (leading '/' removed, as `pathUnderOrigin` gives it) of this route.
bool isBackupRoute(std::string_view path);

struct RouteRequest {
  std::string method;                        // "GET", "POST", …
  std::string path;                          // under the origin
  std::optional<std::string> windowLabel;    // of the web view that asked; none when unknown
  std::string windowOrigin;                  // of the page shown in that web view
  std::optional<std::string> originHeader;   // the request's Origin, when sent
  std::optional<std::uint64_t> contentLength;
};

enum class RouteAction { Save, Read };

struct RouteDecision {
  int status = 200;
  std::string error;  // Chinese, for a refusal
  RouteAction action = RouteAction::Save;
  std::string projectId;
  std::string fileName;  // Read only
  bool ok() const { return status == 200; }
};

struct RoutePolicy {
  std::string mainLabel;
  std::string appOrigin;
  std::uint64_t maxBytes = kMaxUploadBytes;
};

RouteDecision checkBackupRoute(const RouteRequest& request, const RoutePolicy& policy);

// The project's backups as the page reads them: [{file_name, saved_at, size}], newest first.
nlohmann::json entriesValue(const std::vector<BackupEntry>& entries);
// {"error": text}
std::string errorJson(const std::string& text);
// "2026-12-15T16:20:42.123Z", as the page writes times.
std::string isoTime(std::int64_t ms);

}  // namespace vellam::backups
