/*
 * Turns raw account input and security answers into comparable forms, checks e-mail and phone
 * shapes, and masks identifiers for display. normaliseAccount and accountKind both branch first on
 * an '@', then on the digits left after dropping every other character, so "+86 138-0013-8000"
 * counts as a phone in both. The mask functions only shorten their input and never check it.
 */
#include "auth/validation.hpp"

#include <algorithm>
#include <cctype>

namespace vellam {
namespace {

// Keeps only ASCII digits, so spaces, dashes and a plus sign vanish: "+86 138-0013-8000" gives
// "8613800138000".
std::string digitsOf(std::string_view s) {
  std::string d;
  for (char c : s)
    if (c >= '0' && c <= '9') d += c;
  return d;
}

bool isMainlandMobile(std::string_view d) {
  return d.size() == 11 && d[0] == '1' &&
         std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Thirteen digits whose first two are 86, followed by an eleven-digit mobile; normaliseAccount
// keeps the last eleven.
bool isPrefixedMobile(std::string_view d) { return d.size() == 13 && d.substr(0, 2) == "86" && isMainlandMobile(d.substr(2)); }

}  // namespace

std::string normaliseAccount(std::string_view raw) {
  std::string t = trim(raw);
  // Any '@' makes it an e-mail, lower-cased in the ASCII range only; its shape is not checked
  // here.
  if (t.find('@') != std::string::npos) {
    std::transform(t.begin(), t.end(), t.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return t;
  }
  const std::string d = digitsOf(t);
  if (isMainlandMobile(d)) return d;
  if (isPrefixedMobile(d)) return d.substr(2);
  return t;
}

AccountKind accountKind(std::string_view raw) {
  const std::string t = trim(raw);
  if (t.find('@') != std::string::npos) return AccountKind::Email;
  const std::string d = digitsOf(t);
  if (isMainlandMobile(t) || isMainlandMobile(d) || isPrefixedMobile(d)) return AccountKind::Phone;
  return AccountKind::Username;
}

bool isValidEmail(std::string_view email) {
  if (email.size() < 3 || email.size() > 254 || hasControlChars(email)) return false;
  const auto at = email.find('@');
  if (at == std::string_view::npos || at == 0 || email.find('@', at + 1) != std::string_view::npos)
    return false;
  const auto domain = email.substr(at + 1);
  const auto dot = domain.find('.');
  // The domain needs a dot that is neither its first nor its last character; an empty domain has
  // no dot and fails.
  if (dot == std::string_view::npos || dot == 0 || domain.back() == '.') return false;
  return std::none_of(email.begin(), email.end(),
                      [](char c) { return isAsciiSpace(c) || c == '<' || c == '>' || c == ',' || c == ';'; });
}

bool isValidPhone(std::string_view digits) { return isMainlandMobile(digits); }

std::string normaliseAnswer(std::string_view answer) {
  std::string folded;
  folded.reserve(answer.size());
  for (size_t i = 0; i < answer.size(); ++i) {
    const auto c = static_cast<unsigned char>(answer[i]);
    // U+3000 (E3 80 80) and U+FF01..U+FF5E (EF BC 81..EF BD 9E) fold to ASCII.
    if (c == 0xE3 && i + 2 < answer.size() && static_cast<unsigned char>(answer[i + 1]) == 0x80 &&
        static_cast<unsigned char>(answer[i + 2]) == 0x80) {
      folded += ' ';
      i += 2;
      continue;
    }
    if (c == 0xEF && i + 2 < answer.size()) {
      const auto c1 = static_cast<unsigned char>(answer[i + 1]);
      const auto c2 = static_cast<unsigned char>(answer[i + 2]);
      // Rebuilds the code point of an EF-led three-byte sequence. For "Ａ" (EF BC A1) that is
      // 0xF000|0xF00|0x21 = 0xFF21, which maps to 0xFF21-0xFF01+0x21 = 0x41 and lower-cases to
      // 'a'.
      const uint32_t cp = 0xF000u | ((c1 & 0x3Fu) << 6) | (c2 & 0x3Fu);
      if ((c1 & 0xC0) == 0x80 && (c2 & 0xC0) == 0x80 && cp >= 0xFF01 && cp <= 0xFF5E) {
        folded += static_cast<char>(std::tolower(static_cast<int>(cp - 0xFF01 + 0x21)));
        i += 2;
        continue;
      }
    }
    // Other multi-byte characters are copied byte for byte, so only ASCII case is folded.
    folded += static_cast<char>(c < 0x80 ? std::tolower(c) : c);
  }
  std::string out;
  bool pendingSpace = false;
  for (char c : folded) {
    if (isAsciiSpace(c)) {
      // A space is remembered only after some output and written only before the next non-space,
      // so leading and trailing runs vanish and inner runs become one space.
      pendingSpace = !out.empty();
      continue;
    }
    if (pendingSpace) out += ' ';
    pendingSpace = false;
    out += c;
  }
  return out;
}

std::string maskEmail(std::string_view email) {
  const auto at = email.find('@');
  if (at == std::string_view::npos) return std::string(email);
  const auto local = email.substr(0, at);
  const auto domain = email.substr(at + 1);
  // Local parts are ASCII in practice; mask by bytes.
  if (local.size() <= 2) return std::string(local.substr(0, 1)) + "******@" + std::string(domain);
  return std::string(local.substr(0, 2)) + "******" + std::string(1, local.back()) + "@" +
         std::string(domain);
}

std::string maskPhone(std::string_view phone) {
  // Under five bytes the input comes back unmasked; otherwise the first three and last two bytes
  // stay, so "13800138000" gives "138******00".
  if (phone.size() < 5) return std::string(phone);
  return std::string(phone.substr(0, 3)) + "******" + std::string(phone.substr(phone.size() - 2));
}

}  // namespace vellam
