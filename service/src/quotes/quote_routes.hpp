#pragma once
// The retreat quote route.
#include "http/router.hpp"
#include "quotes/quote_service.hpp"

namespace vellam {

void registerQuoteRoutes(Router& router, QuoteService& quotes);

}  // namespace vellam
