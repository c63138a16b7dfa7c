/*
 * Walks UTF-8 text one sequence at a time through decodeAt, which accepts only shortest-form
 * sequences of Unicode scalar values. isValidUtf8 stops at the first sequence it rejects.
 * repairUtf8 replaces each rejected byte with U+FFFD. trimSpace cuts White_Space code points off
 * both ends and treats rejected bytes as ordinary content.
 */
#include "core/utf8_text.hpp"

#include <cstdint>

namespace vellam {
namespace {

// Length of the valid sequence starting at `i` and its code point; 0 when invalid.
std::size_t decodeAt(std::string_view s, std::size_t i, char32_t& cp) {
  // Reads bytes relative to `i`. Continuation bytes are read only after the length check below, so
  // no read passes the end of the view.
  const auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[i + k]); };
  const std::uint8_t lead = b(0);
  std::size_t len = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    cp = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    len = 2, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    len = 3, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    len = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // The whole sequence must fit before any continuation byte is read, so a lead byte near the end
  // of the text returns 0.
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  // Rejects overlong forms (C0 80 decodes to 0, below the minimum 0x80), values above U+10FFFF and
  // UTF-16 surrogates.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

bool isWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

bool isValidUtf8(std::string_view text) {
  char32_t cp = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t len = decodeAt(text, i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string repairUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char32_t cp = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t len = decodeAt(text, i, cp);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      // Advancing one byte rather than the claimed length keeps a valid sequence that starts
      // inside a broken one. For example, E2 41 gives U+FFFD followed by 'A'.
      ++i;
    } else {
      out.append(text.substr(i, len));
      i += len;
    }
  }
  return out;
}

std::string trimSpace(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = 0;  // one past the last character that is not white space
  bool seen = false;
  char32_t cp = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = decodeAt(text, i, cp);
    const bool space = len != 0 && isWhiteSpace(cp);
    // An invalid byte counts as one non-space character, so trimming stops there and the byte is
    // kept.
    if (len == 0) len = 1;
    if (!space) {
      if (!seen) begin = i;
      seen = true;
      end = i + len;
    }
    i += len;
  }
  return seen ? std::string(text.substr(begin, end - begin)) : std::string();
}

}  // namespace vellam
