/*
 * Each method leases its own pool connection for a single query, so calls share no transaction.
 */
#include "quotes/quote_repository.hpp"

namespace vellam {

std::optional<std::string> QuoteRepository::randomQuote(const std::string& category) {
  auto c = pool_.lease();
  // An empty category matches every row; otherwise only exact matches qualify, and an empty result
  // becomes nullopt.
  auto rows = c->query("SELECT quote FROM retreat_quotes WHERE ($1 = '' OR category = $1) ORDER BY RANDOM() LIMIT 1",
                       {category});
  if (rows.empty()) return std::nullopt;
  return rows.front().str(0);
}

int64_t QuoteRepository::addQuote(const std::string& quote, const std::string& category, int64_t now) {
  auto c = pool_.lease();
  // RETURNING yields the new row's id.
  return c->query("INSERT INTO retreat_quotes (quote, category, created_at) VALUES ($1, $2, $3) RETURNING id",
                  {quote, category, now})
      .front()
      .i64(0);
}

std::vector<QuoteRecord> QuoteRepository::quotes() {
  auto c = pool_.lease();
  std::vector<QuoteRecord> out;
  for (const auto& r : c->query("SELECT id, quote, category FROM retreat_quotes ORDER BY id"))
    out.push_back({r.i64(0), r.str(1), r.str(2)});
  return out;
}

bool QuoteRepository::removeQuote(int64_t id) {
  auto c = pool_.lease();
  // True only when a row was actually deleted; an unknown id returns false.
  return !c->query("DELETE FROM retreat_quotes WHERE id = $1 RETURNING id", {id}).empty();
}

}  // namespace vellam
