#pragma once
// Account identifiers and user-typed values: normalisation, kinds, checks and
// masked display forms. Pure functions; the page applies the same account rules.
#include <string>
#include <string_view>

#include "common/text.hpp"

namespace vellam {

enum class AccountKind { Email, Phone, Username };

// Trimmed; e-mail lower-cased; a mainland mobile number (optionally +86, spaces,
// dashes) reduced to its eleven digits; anything else as trimmed.
std::string normaliseAccount(std::string_view raw);
AccountKind accountKind(std::string_view raw);

bool isValidEmail(std::string_view email);
bool isValidPhone(std::string_view digits);  // ^1\d{10}$

// Security answers compare after: full-width ASCII folded to half-width, ASCII
// lower-cased, whitespace runs (ASCII and U+3000) collapsed, trimmed.
std::string normaliseAnswer(std::string_view answer);

// "ab******c@example.com" / "a******@x.cn"; "138******00".
std::string maskEmail(std::string_view email);
std::string maskPhone(std::string_view phone);

}  // namespace vellam
