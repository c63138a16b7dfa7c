/*
 * Exposes the random retreat quote over GET, passing the request context straight to
 * QuoteService::random.
 */
#include "quotes/quote_routes.hpp"

namespace vellam {

void registerQuoteRoutes(Router& router, QuoteService& quotes) {
  router.add(Method::Get, "/api/v1/client/retreat-quotes/random",
             [&quotes](const RequestContext& c) { return quotes.random(c); });
}

}  // namespace vellam
