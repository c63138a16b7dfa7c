#pragma once
// Schema migrations, applied in order once each and recorded in
// schema_migrations together with the line saying what each one adds.
#include <optional>
#include <string>
#include <vector>

#include "db/database.hpp"

namespace vellam::db {

struct Migration {
  int version;
  const char* description;
  const char* sql;  // {{ID}} stands for the dialect's auto-increment primary key
  // Storage tuning that only one dialect has: recorded as applied on both, run on this one.
  std::optional<Dialect> only = std::nullopt;
};

const std::vector<Migration>& migrations();

// Applies every pending migration; returns the descriptions of those applied.
std::vector<std::string> migrate(Connection& c);

}  // namespace vellam::db
