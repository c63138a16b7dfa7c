/*
 * Registers two custom URI schemes on a WebKit context that has its own data and cache
 * directories. The page scheme serves app pages from state.pages and also carries the backup
 * route; the asset scheme serves only files that resolve inside the allowed asset roots. Every
 * answer goes through respond, which wraps the body in a GBytes-backed stream and adds
 * content-type, nosniff, optional CSP and optional no-cache headers. A backup request is checked
 * by checkBackupRoute, then a heap BackupJob carries it through asynchronous body reads on the
 * main loop and a GTask worker that saves or reads through BackupStore. The job ends in finishJob,
 * which responds and deletes it.
 */
#include "platform/gtk/page_schemes.hpp"

#include <filesystem>

#include "commands/backups/backup_route.hpp"
#include "commands/backups/backup_store.hpp"
#include "core/asset_scope.hpp"
#include "core/mime.hpp"
#include "core/url.hpp"
#include "platform/gtk/host_window.hpp"

namespace vellam::gtk {
namespace {

const char* reasonPhrase(int status) {
  // Any other status, such as the 500 used for backup failures, gets the generic phrase.
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Content Too Large";
    default: return "Error";
  }
}

// `page` adds the Content-Security-Policy header, so only page-scheme pages carry it; backup and
// asset replies pass false.
void respond(WebKitURISchemeRequest* request, PageResponse r, const SchemeState& state, bool page) {
  // The size is taken before the move, because r.body is empty afterwards.
  const auto size = static_cast<gint64>(r.body.size());
  // The body moves to the heap so GBytes can point at it without copying. The free function
  // deletes the string when the last bytes reference drops, which can be after this function
  // returns.
  auto* body = new std::string(std::move(r.body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(), [](gpointer b) { delete static_cast<std::string*>(b); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(r.status), reasonPhrase(r.status));
  webkit_uri_scheme_response_set_content_type(response, r.mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", r.mime.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  if (page) soup_message_headers_append(headers, "Content-Security-Policy", state.csp.c_str());
  if (state.noCache) soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// ---- the backups' byte path -------------------------------------------------------------------
// The body is read in pieces as it arrives and the file is written (or read) on a worker thread,
// so neither a slow page nor a slow disk holds up the main loop.

constexpr gsize kReadChunk = 1 << 20;

PageResponse jsonReply(int status, std::string body) { return {status, "application/json; charset=utf-8", std::move(body)}; }

// Holds one backup request across its async steps. It owns a reference on `request` and, when set,
// on `body`, and its destructor drops both, so the single delete in finishJob releases everything.
// `chunk` is the read buffer and `bytes` gathers the upload.
struct BackupJob {
  WebKitURISchemeRequest* request = nullptr;
  const SchemeState* state = nullptr;
  backups::RouteDecision route;
  GInputStream* body = nullptr;
  std::string bytes;
  std::vector<char> chunk;
  PageResponse reply;

  ~BackupJob() {
    if (body) g_object_unref(body);
    g_object_unref(request);
  }
};

std::filesystem::path backupRoot(const SchemeState& state) { return state.paths->appData / "backups"; }

// Runs on the main loop. `job` is gone after this call.
void finishJob(BackupJob* job) {
  respond(job->request, std::move(job->reply), *job->state, false);
  delete job;
}

// On a worker thread: the write (with its rotation) or the read.
void runStore(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<BackupJob*>(data);
  // A store is built per job on the worker thread, rooted at appData/backups.
  const backups::BackupStore store(backupRoot(*job->state));
  if (job->route.action == backups::RouteAction::Save) {
    const auto saved = store.save(job->route.projectId, job->bytes);
    // The upload bytes are released as soon as the save has used them.
    job->bytes.clear();
    job->reply = saved.ok() ? jsonReply(200, backups::entriesValue(saved.value).dump()) : jsonReply(500, backups::errorJson(saved.error));
  } else {
    auto read = store.read(job->route.projectId, job->route.fileName);
    job->reply = read.ok() ? PageResponse{200, "application/octet-stream", std::move(read.value)}
                           : jsonReply(404, backups::errorJson(read.error));
  }
  // The boolean is never read. Completing the task makes the g_task_new callback run finishJob
  // back in the main context.
  g_task_return_boolean(task, TRUE);
}

void runInThread(BackupJob* job) {
  // The task data has no destroy notify, so the task never frees the job; finishJob does.
  // g_task_run_in_thread holds its own reference, so the task can be unreffed right away.
  GTask* task = g_task_new(nullptr, nullptr, [](GObject*, GAsyncResult*, gpointer data) { finishJob(static_cast<BackupJob*>(data)); }, job);
  g_task_set_task_data(task, job, nullptr);
  g_task_run_in_thread(task, runStore);
  g_object_unref(task);
}

void readBody(BackupJob* job);

void onBodyRead(GObject* source, GAsyncResult* result, gpointer data) {
  auto* job = static_cast<BackupJob*>(data);
  GError* error = nullptr;
  // The read loop works like this: a negative count answers 400, zero means end of stream and
  // starts the worker, and a positive count is size-checked, appended, and followed by another
  // read.
  const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
  if (n < 0) {
    job->reply = jsonReply(400, backups::errorJson(std::string("读取备份数据失败：") + error->message));
    g_error_free(error);
    finishJob(job);
    return;
  }
  if (n == 0) {
    runInThread(job);
    return;
  }
  // The limit is checked before appending, and it applies whatever Content-Length was declared.
  // For example, if 10 bytes of room remain and a read returns 20, the job answers 413 without
  // appending.
  if (job->bytes.size() + static_cast<std::size_t>(n) > backups::kMaxUploadBytes) {
    job->reply = jsonReply(413, backups::errorJson("项目文件过大，无法备份"));
    finishJob(job);
    return;
  }
  job->bytes.append(job->chunk.data(), static_cast<std::size_t>(n));
  readBody(job);
}

void readBody(BackupJob* job) {
  // Each read takes at most kReadChunk bytes, which is 1,048,576, into the reused chunk buffer.
  g_input_stream_read_async(job->body, job->chunk.data(), job->chunk.size(), G_PRIORITY_DEFAULT, nullptr, onBodyRead, job);
}

// Gathers what checkBackupRoute needs. The method defaults to GET when WebKit gives none. The
// window label is set only for a view of one of our windows, and the origin comes from that view's
// current URI. The declared length is set only when the body is length-delimited.
backups::RouteRequest describe(WebKitURISchemeRequest* request, std::string_view path) {
  backups::RouteRequest r;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  r.method = method ? method : "GET";
  r.path = path;
  if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request)) {
    if (const HostWindow* window = HostWindow::ofWebView(view)) {
      r.windowLabel = window->label();
    }
    const char* uri = webkit_web_view_get_uri(view);
    r.windowOrigin = originOf(uri ? uri : "");
  }
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    if (const char* origin = soup_message_headers_get_one(headers, "Origin")) r.originHeader = origin;
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH) {
      r.contentLength = static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers));
    }
  }
  return r;
}

void onBackupRequest(WebKitURISchemeRequest* request, const SchemeState& state, const std::string& path) {
  const backups::RouteRequest described = describe(request, path);
  // The route is checked against the main window's label and the app origin from the config.
  backups::RouteDecision route = backups::checkBackupRoute(described, {state.config->mainLabel, state.config->appOrigin});
  if (!route.ok()) {
    respond(request, jsonReply(route.status, backups::errorJson(route.error)), state, false);
    return;
  }
  // A missing user-data folder is reported before any job is made.
  if (state.paths->appData.empty()) {
    respond(request, jsonReply(500, backups::errorJson("找不到用户数据文件夹，无法使用自动备份")), state, false);
    return;
  }
  auto* job = new BackupJob{};
  job->request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
  job->state = &state;
  job->route = std::move(route);
  // Reads carry no body and go straight to the worker.
  if (job->route.action == backups::RouteAction::Read) {
    runInThread(job);
    return;
  }
  job->body = webkit_uri_scheme_request_get_http_body(request);
  // A null body is saved as an empty upload.
  if (!job->body) {  // an empty body
    runInThread(job);
    return;
  }
  // Reserving the declared length avoids regrowth while appending; the real cap is still enforced
  // per chunk.
  if (described.contentLength) job->bytes.reserve(static_cast<std::size_t>(*described.contentLength));
  job->chunk.resize(kReadChunk);
  readBody(job);
}

void onPageRequest(WebKitURISchemeRequest* request, gpointer data) {
  const auto& state = *static_cast<const SchemeState*>(data);
  // Only URIs under appOrigin give a path, and backup routes are matched before ordinary pages.
  const auto path = pathUnderOrigin(webkit_uri_scheme_request_get_uri(request), state.config->appOrigin);
  if (path && backups::isBackupRoute(*path)) {
    onBackupRequest(request, state, *path);
    return;
  }
  if (!path) {
    respond(request, {404, "text/plain; charset=utf-8", "未找到页面文件"}, state, true);
    return;
  }
  respond(request, state.pages->fetch(*path), state, true);
}

void onAssetRequest(WebKitURISchemeRequest* request, gpointer data) {
  const auto& state = *static_cast<const SchemeState*>(data);
  const auto path = assetUrlPath(webkit_uri_scheme_request_get_uri(request), state.config->assetScheme);
  // If either the URL parse or the scope check fails, the request gets 403 before any file is
  // read.
  const auto resolved = path ? resolveInScope(*path, state.paths->assetRoots()) : std::nullopt;
  if (!resolved) {
    respond(request, {403, "text/plain; charset=utf-8", "不允许读取该文件"}, state, false);
    return;
  }
  // The file is read synchronously on the calling thread.
  auto body = readFileBytes(*resolved);
  if (!body) {
    respond(request, {404, "text/plain; charset=utf-8", "无法读取该文件"}, state, false);
    return;
  }
  // The MIME type is chosen from the resolved path.
  respond(request, {200, mimeTypeFor(resolved->string()), *std::move(body)}, state, false);
}

}  // namespace

WebKitWebContext* createWebContext(SchemeState& state) {
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", state.paths->webviewData.c_str(), "base-cache-directory",
                                      state.paths->webviewCache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // Sets WebKit's document-viewer cache model.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  const std::string& pageScheme = state.config->pageScheme;
  // Both handlers keep the address of `state` with no destroy notify, so `state` must outlive the
  // context.
  webkit_web_context_register_uri_scheme(context, pageScheme.c_str(), onPageRequest, &state, nullptr);
  webkit_web_context_register_uri_scheme(context, state.config->assetScheme.c_str(), onAssetRequest, &state, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Both schemes are marked secure and CORS-enabled.
  for (const std::string& scheme : {pageScheme, state.config->assetScheme}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  }
  return context;
}

}  // namespace vellam::gtk
