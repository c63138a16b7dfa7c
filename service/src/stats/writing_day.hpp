#pragma once
// Writing days run from 04:00 to 04:00 in Asia/Shanghai (UTC+8, no daylight
// saving), whatever zone the machine is in; a day is named "YYYY-MM-DD".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellam {

std::string writingDayKey(int64_t epochMs);
// Epoch milliseconds at which a well-formed day key starts; nothing for any other text.
std::optional<int64_t> writingDayStart(std::string_view key);

}  // namespace vellam
