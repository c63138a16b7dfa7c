#pragma once
// UTF-8 helpers for text that crosses into JSON: validity, repair and Unicode-aware trimming.
#include <string>
#include <string_view>

namespace vellam {

bool is_valid_utf8(std::string_view text);

// `text` with every invalid byte sequence replaced by U+FFFD.
std::string repair_utf8(std::string_view text);

// `text` without Unicode white space (the White_Space property) at both ends. Invalid
// sequences are kept as they are.
std::string trim_space(std::string_view text);

}  // namespace vellam
