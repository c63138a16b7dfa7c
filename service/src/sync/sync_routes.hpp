/*
 * Declares the hook that attaches the cloud-sync endpoints to a router.
 */
#pragma once
#include "http/router.hpp"
#include "sync/sync_service.hpp"

namespace vellam {

void registerSyncRoutes(Router& router, SyncService& sync);

}  // namespace vellam
