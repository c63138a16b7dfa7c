/*
 * Binds the client task endpoints to StatsService: the GET returns writing figures, and the POST
 * records one device's typed-character report.
 */
#include "stats/stats_routes.hpp"

namespace vellam {

void registerStatsRoutes(Router& router, StatsService& stats) {
  auto& s = stats;
  router.add(Method::Get, "/api/v1/client/tasks", [&s](const RequestContext& c) { return s.taskState(c); });
  router.add(Method::Post, "/api/v1/client/tasks/write-sync", [&s](const RequestContext& c) { return s.writeSync(c); });
}

}  // namespace vellam
