#pragma once
// Retreat quotes: a random slogan, optionally from one category.
#include "http/reply.hpp"
#include "http/request_context.hpp"
#include "quotes/quote_repository.hpp"

namespace vellam {

inline constexpr const char* kDefaultRetreatQuote = "专注当下，一笔一世界。";

class QuoteService {
 public:
  explicit QuoteService(QuoteRepository& repo) : repo_(repo) {}
  Reply random(const RequestContext& ctx);

 private:
  QuoteRepository& repo_;
};

}  // namespace vellam
