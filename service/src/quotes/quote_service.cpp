#include "quotes/quote_service.hpp"

namespace vellam {

Reply QuoteService::random(const RequestContext& ctx) {
  std::string category;
  if (auto it = ctx.query.find("category"); it != ctx.query.end()) category = it->second.substr(0, 64);
  auto quote = repo_.randomQuote(category);
  // An unknown category falls back to any quote; an empty table to the built-in one.
  if (!quote && !category.empty()) quote = repo_.randomQuote("");
  return Reply::ok({{"quote", quote.value_or(kDefaultRetreatQuote)}});
}

}  // namespace vellam
