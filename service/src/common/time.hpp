#pragma once
// Wall-clock helpers: epoch milliseconds and their ISO 8601 UTC form.
#include <cstdint>
#include <string>

namespace vellam {

int64_t nowMs();
// "2024-05-01T08:30:00.123Z"
std::string isoTime(int64_t epochMs);

}  // namespace vellam
