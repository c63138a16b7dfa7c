#include "platform/gtk/page_schemes.hpp"

#include "core/asset_scope.hpp"
#include "core/mime.hpp"
#include "core/url.hpp"

namespace vellam::gtk {
namespace {

const char* reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    default: return "Error";
  }
}

void respond(WebKitURISchemeRequest* request, const PageResponse& r, const SchemeState& state, bool page) {
  const auto size = static_cast<gint64>(r.body.size());
  GBytes* bytes = g_bytes_new(r.body.data(), r.body.size());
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

void onPageRequest(WebKitURISchemeRequest* request, gpointer data) {
  const auto& state = *static_cast<const SchemeState*>(data);
  const auto path = pathUnderOrigin(webkit_uri_scheme_request_get_uri(request), state.config->appOrigin);
  if (!path) {
    respond(request, {404, "text/plain; charset=utf-8", "未找到页面文件"}, state, true);
    return;
  }
  respond(request, state.pages->fetch(*path), state, true);
}

void onAssetRequest(WebKitURISchemeRequest* request, gpointer data) {
  const auto& state = *static_cast<const SchemeState*>(data);
  const auto path = assetUrlPath(webkit_uri_scheme_request_get_uri(request), state.config->assetScheme);
  const auto resolved = path ? resolveInScope(*path, state.paths->assetRoots()) : std::nullopt;
  if (!resolved) {
    respond(request, {403, "text/plain; charset=utf-8", "不允许读取该文件"}, state, false);
    return;
  }
  auto body = readFileBytes(*resolved);
  if (!body) {
    respond(request, {404, "text/plain; charset=utf-8", "无法读取该文件"}, state, false);
    return;
  }
  respond(request, {200, mimeTypeFor(resolved->string()), *std::move(body)}, state, false);
}

}  // namespace

WebKitWebContext* createWebContext(SchemeState& state) {
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", state.paths->webviewData.c_str(), "base-cache-directory",
                                      state.paths->webviewCache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  const std::string& pageScheme = state.config->pageScheme;
  webkit_web_context_register_uri_scheme(context, pageScheme.c_str(), onPageRequest, &state, nullptr);
  webkit_web_context_register_uri_scheme(context, state.config->assetScheme.c_str(), onAssetRequest, &state, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const std::string& scheme : {pageScheme, state.config->assetScheme}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  }
  return context;
}

}  // namespace vellam::gtk
