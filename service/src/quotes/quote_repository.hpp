#pragma once
// Retreat quotes: slogans with an optional category.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/database.hpp"

namespace vellam {

struct QuoteRecord {
  int64_t id = 0;
  std::string quote;
  std::string category;
};

class QuoteRepository {
 public:
  explicit QuoteRepository(db::Pool& pool) : pool_(pool) {}

  // Any quote when `category` is "".
  std::optional<std::string> randomQuote(const std::string& category);
  int64_t addQuote(const std::string& quote, const std::string& category, int64_t now);
  std::vector<QuoteRecord> quotes();
  bool removeQuote(int64_t id);

 private:
  db::Pool& pool_;
};

}  // namespace vellam
