#pragma once
// Checks and clean-up of outside text that every part of the service shares.
#include <cstddef>
#include <string>
#include <string_view>

namespace vellam {

bool isAsciiSpace(char c);
// Without leading and trailing ASCII whitespace.
std::string trim(std::string_view s);
bool isValidUtf8(std::string_view s);
size_t codePointCount(std::string_view utf8);
// Any C0 control character or DEL.
bool hasControlChars(std::string_view s);

}  // namespace vellam
