#pragma once
// Typed characters per user, device and writing day. Each device reports its
// own count for a day and the latest report replaces the earlier one; the
// account's count for a day is the sum over its devices.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "db/database.hpp"

namespace vellam {

class StatsRepository {
 public:
  explicit StatsRepository(db::Pool& pool) : pool_(pool) {}

  void report(int64_t userId, const std::string& deviceKey, const std::string& day, int64_t chars, int64_t now);
  int64_t dayTotal(int64_t userId, const std::string& day);
  // Day key and total for every day from `fromDay` on, in day order.
  std::vector<std::pair<std::string, int64_t>> history(int64_t userId, const std::string& fromDay);
  void purgeBefore(const std::string& day);

 private:
  db::Pool& pool_;
};

}  // namespace vellam
