/*
 * Maps the cloud-sync URLs to SyncService handlers. The two PUT routes get their own body limits,
 * and {uid} becomes the path parameter that the project handlers read.
 */
#include "sync/sync_routes.hpp"

namespace vellam {

void registerSyncRoutes(Router& router, SyncService& sync) {
  auto& s = sync;
  router.add(Method::Get, "/api/v1/sync/status", [&s](const RequestContext& c) { return s.status(c); });
  router.add(Method::Get, "/api/v1/sync/prefs", [&s](const RequestContext& c) { return s.prefs(c); });
  // Twice the prefs limit leaves room for the request wrapper; savePrefs checks the saved text
  // against kMaxPrefsBytes itself.
  router.add(Method::Put, "/api/v1/sync/prefs", [&s](const RequestContext& c) { return s.savePrefs(c); },
             {.maxBodyBytes = kMaxPrefsBytes * 2, .fromMemory = {}});
  router.add(Method::Get, "/api/v1/sync/projects", [&s](const RequestContext& c) { return s.list(c); });
  router.add(Method::Get, "/api/v1/sync/moderation-overview",
             [&s](const RequestContext& c) { return s.reviewOverview(c); });
  // GET, PUT and DELETE share one path, and the method picks the handler.
  router.add(Method::Get, "/api/v1/sync/projects/{uid}", [&s](const RequestContext& c) { return s.get(c); });
  // The body is the whole project: a long book with its story bible.
  router.add(Method::Put, "/api/v1/sync/projects/{uid}", [&s](const RequestContext& c) { return s.put(c); },
             {.maxBodyBytes = kMaxProjectBytes, .fromMemory = {}});
  router.add(Method::Delete, "/api/v1/sync/projects/{uid}", [&s](const RequestContext& c) { return s.remove(c); });
}

}  // namespace vellam
