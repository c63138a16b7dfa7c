#pragma once
// Retreat quotes: a random slogan, optionally from one category.
#include "db/repository.h"
#include "http/api_error.h"
#include "http/request_context.h"

namespace vellam {

inline constexpr const char* kDefaultRetreatQuote = "专注当下，一笔一世界。";

class QuoteService {
 public:
  explicit QuoteService(Repository& repo) : repo_(repo) {}
  Reply random(const RequestContext& ctx);

 private:
  Repository& repo_;
};

}  // namespace vellam
