/*
 * Encodes and strictly decodes standard Base64. A reverse table built at compile time maps each
 * alphabet byte to its 6-bit value. Encoding packs three bytes into 24 bits and emits four
 * characters; decoding walks four-character groups and accepts '=' only at the end of the last
 * group.
 */
#include "core/base64.hpp"

#include <array>

namespace vellam {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every byte outside the alphabet, '=' included, maps to -1, which the decoder treats as illegal.
constexpr std::array<int, 256> makeReverse() {
  std::array<int, 256> table{};
  table.fill(-1);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  }
  return table;
}
constexpr std::array<int, 256> kReverse = makeReverse();

}  // namespace

std::string base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const auto n = (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16) |
                   (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8) |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 2]));
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  // A tail of one or two bytes is padded, e.g. "M" (n = 0x4D0000) gives "TQ==" and "Ma" gives
  // "TWE=".
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (rest == 2) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

Base64Decoded base64Decode(std::string_view text) {
  Base64Decoded result;
  if (text.size() % 4 != 0) {
    result.error = "Base64 数据无效：长度不是 4 的倍数";
    return result;
  }
  result.bytes.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int padding = 0;
    std::uint32_t n = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // '=' counts as padding only in the last group, at position 3, or at position 2 when
      // position 3 is also '=', so "AB=C" is refused; a padded slot still shifts n so the decoded
      // bytes stay aligned.
      if (c == '=' && last && k >= 2 && (k == 3 || text[i + 3] == '=')) {
        ++padding;
        n <<= 6;
        continue;
      }
      const int v = kReverse[static_cast<unsigned char>(c)];
      if (v < 0 || padding > 0) {
        // On any illegal character the partial output is dropped, so a failed result carries no
        // bytes.
        result.bytes.clear();
        result.error = "Base64 数据无效：第 " + std::to_string(i + k + 1) + " 个字符非法";
        return result;
      }
      n = (n << 6) | static_cast<std::uint32_t>(v);
    }
    result.bytes.push_back(static_cast<std::uint8_t>(n >> 16));
    // Two pads leave one byte and one pad leaves two.
    if (padding < 2) result.bytes.push_back(static_cast<std::uint8_t>((n >> 8) & 0xff));
    if (padding < 1) result.bytes.push_back(static_cast<std::uint8_t>(n & 0xff));
  }
  return result;
}

}  // namespace vellam
