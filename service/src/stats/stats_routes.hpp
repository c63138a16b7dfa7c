/*
 * Declares the hook that attaches the writing-statistics endpoints to a router.
 */
#pragma once
#include "http/router.hpp"
#include "stats/stats_service.hpp"

namespace vellam {

void registerStatsRoutes(Router& router, StatsService& stats);

}  // namespace vellam
