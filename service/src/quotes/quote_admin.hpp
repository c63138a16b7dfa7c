#pragma once
// Admin group of retreat quotes: quote add | list | remove.
#include "admin/admin_commands.hpp"
#include "quotes/quote_repository.hpp"

namespace vellam {

void registerQuoteAdmin(AdminCommands& admin, QuoteRepository& repo);

}  // namespace vellam
