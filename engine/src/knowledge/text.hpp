// Text rules shared with the page: lower-casing exactly as JavaScript's toLowerCase (final sigma
// included) and whitespace exactly as the /\s/ class, both over UTF-16 code units.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vellam::knowledge {

// Lower case of `text` as String.prototype.toLowerCase gives it.
std::u16string lowerCase(std::u16string_view text);
// The same into `out` (its storage reused).
void lowerCaseInto(std::u16string_view text, std::u16string& out);

// Whether a code unit is in JavaScript's /\s/ class.
bool isJsSpace(char16_t c);

// `text` without its /\s/ code units (text.replace(/\s+/g, '')).
std::u16string stripSpace(std::u16string_view text);

// Position of the first occurrence of `needle` in `hay` (as std::u16string_view::find), eight
// positions per step where the compiler has 128-bit vectors (SSE2, WebAssembly SIMD).
std::size_t findUnits(std::u16string_view hay, std::u16string_view needle);

}  // namespace vellam::knowledge
