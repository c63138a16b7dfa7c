#pragma once
// Writing statistics: each device reports its typed count for a writing day,
// and the account's figure for a day is the sum of its devices' latest reports,
// so a device never counts another's writing twice and none can hold it back.
#include <cstdint>

#include "auth/account_service.hpp"
#include "http/reply.hpp"
#include "http/request_context.hpp"
#include "stats/stats_repository.hpp"

namespace vellam {

inline constexpr int kStatsKeepDays = 120;

class StatsService {
 public:
  StatsService(StatsRepository& repo, AccountService& accounts) : repo_(repo), accounts_(accounts) {}

  Reply writeSync(const RequestContext& ctx);
  Reply taskState(const RequestContext& ctx);

 private:
  nlohmann::json figures(int64_t userId, int64_t now, int days);

  StatsRepository& repo_;
  AccountService& accounts_;
};

}  // namespace vellam
