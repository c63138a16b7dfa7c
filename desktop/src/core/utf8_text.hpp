#pragma once
// UTF-8 helpers for text that crosses into JSON: validity, repair and Unicode-aware trimming.
#include <string>
#include <string_view>

namespace vellam {

bool isValidUtf8(std::string_view text);

// `text` with every invalid byte sequence replaced by U+FFFD.
std::string repairUtf8(std::string_view text);

// `text` without Unicode white space (the White_Space property) at both ends. Invalid
// sequences are kept as they are.
std::string trimSpace(std::string_view text);

}  // namespace vellam
