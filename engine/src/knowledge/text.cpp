/*
 * Implements JavaScript-compatible lower-casing and whitespace removal, plus a fast substring
 * search, all over UTF-16 code units. lowerCaseInto walks the text one code point at a time. It
 * copies ASCII and CJK units directly; otherwise it uses the generated case tables, through binary
 * search for single mappings and case properties and a linear scan for multi-unit expansions.
 * Capital sigma is resolved by a context check in both directions. findUnits screens eight start
 * positions at once on the first two needle units where vector extensions exist, confirms
 * candidates with memcmp and finishes with a scalar loop.
 */
#include "knowledge/text.hpp"

#include <algorithm>
#include <cstring>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace vellam::knowledge {
namespace {

// A one-to-one lowering. kLowerSingle must be sorted by from, because the lower_bound in
// lowerCaseInto relies on that order.
struct CaseMapping {
  char32_t from, to;
};
// A lowering to count code points (at most three). The entries of kLowerMulti are scanned
// linearly, so their order only decides the order in which matching entries are appended.
struct CaseExpansion {
  char32_t from;
  char32_t to[3];
  int count;
};
struct CodeRange {
  char32_t first, last;
};

#include "knowledge/case_tables.inc"

constexpr char32_t kCapitalSigma = 0x3a3;

// Finds the last range whose first is not above cp via upper_bound, then checks cp against its
// last, so the table must be sorted by first and non-overlapping. E.g. with ranges
// {0x41,0x5a},{0x61,0x7a}, cp 0x62 lands past the second range, which holds it; cp 0x5f lands on
// the second, so the first is tested and fails.
bool inRanges(const CodeRange* begin, const CodeRange* end, char32_t cp) {
  const CodeRange* it = std::upper_bound(begin, end, cp, [](char32_t v, const CodeRange& r) { return v < r.first; });
  return it != begin && cp <= (it - 1)->last;
}

template <std::size_t N>
bool inTable(const CodeRange (&table)[N], char32_t cp) {
  return inRanges(table, table + N, cp);
}

bool cased(char32_t cp) { return inTable(kCased, cp); }
bool caseIgnorable(char32_t cp) { return inTable(kCaseIgnorable, cp); }

// Code point at i (a lone surrogate stands for itself) and its width in code units.
char32_t codePointAt(std::u16string_view s, std::size_t i, int& width) {
  const char16_t c = s[i];
  if (c >= 0xd800 && c <= 0xdbff && i + 1 < s.size() && s[i + 1] >= 0xdc00 && s[i + 1] <= 0xdfff) {
    width = 2;
    // E.g. D801 DC00 gives 0x10000 + (1 << 10) + 0 = 0x10400. A high surrogate at the end, or one
    // before a non-low unit, falls through as a lone unit.
    return 0x10000 + ((static_cast<char32_t>(c) - 0xd800) << 10) + (s[i + 1] - 0xdc00);
  }
  width = 1;
  return c;
}

// Code point ending just before i, and its width.
char32_t codePointBefore(std::u16string_view s, std::size_t i, int& width) {
  const char16_t c = s[i - 1];
  // Mirrors codePointAt: a low surrogate pairs only with a high surrogate right before it, so a
  // caller stepping backwards moves by two for a pair.
  if (c >= 0xdc00 && c <= 0xdfff && i >= 2 && s[i - 2] >= 0xd800 && s[i - 2] <= 0xdbff) {
    width = 2;
    return 0x10000 + ((static_cast<char32_t>(s[i - 2]) - 0xd800) << 10) + (c - 0xdc00);
  }
  width = 1;
  return c;
}

void append(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    // E.g. 0x10428 becomes 0x428 here, giving D801 (0x428 >> 10 = 1) and DC28 (0x428 & 0x3ff =
    // 0x28).
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xd800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xdc00 + (cp & 0x3ff)));
  }
}

// Final_Sigma: a cased letter before (skipping case-ignorables) and none after.
bool finalSigma(std::u16string_view s, std::size_t at, std::size_t width) {
  bool before = false;
  // Walks back past case-ignorable code points and lets the first other one decide. Reaching the
  // start means there is no cased letter, so the sigma is not final.
  for (std::size_t i = at; i > 0;) {
    int w = 0;
    const char32_t cp = codePointBefore(s, i, w);
    i -= static_cast<std::size_t>(w);
    if (caseIgnorable(cp)) continue;
    before = cased(cp);
    break;
  }
  if (!before) return false;
  // Scans forward from after the sigma: the first non-ignorable code point must be uncased, and
  // running off the end counts as final. E.g. ΑΣΑ finds Α after the sigma, giving σ; ΑΣ' skips the
  // mark and reaches the end, giving ς.
  for (std::size_t i = at + width; i < s.size();) {
    int w = 0;
    const char32_t cp = codePointAt(s, i, w);
    i += static_cast<std::size_t>(w);
    if (caseIgnorable(cp)) continue;
    return !cased(cp);
  }
  return true;
}

}  // namespace

std::u16string lowerCase(std::u16string_view text) {
  std::u16string out;
  lowerCaseInto(text, out);
  return out;
}

void lowerCaseInto(std::u16string_view text, std::u16string& out) {
  out.clear();
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char16_t c = text[i];
    // Fast path: ASCII and CJK ideographs, the bulk of a Chinese novel.
    if (c < 0x80) {
      out.push_back(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c);
      ++i;
      continue;
    }
    if (c >= 0x3400 && c <= 0x9fff) {
      out.push_back(c);
      ++i;
      continue;
    }
    int width = 0;
    const char32_t cp = codePointAt(text, i, width);
    // Sigma is checked before the tables so that its context rule, not a fixed mapping, decides
    // the result.
    if (cp == kCapitalSigma) {
      out.push_back(finalSigma(text, i, static_cast<std::size_t>(width)) ? u'\u03c2' : u'\u03c3');
    } else if (const auto* m = std::lower_bound(std::begin(kLowerSingle), std::end(kLowerSingle), cp,
                                                [](const CaseMapping& e, char32_t v) { return e.from < v; });
               m != std::end(kLowerSingle) && m->from == cp) {
      append(out, m->to);
    } else {
      bool expanded = false;
      // Every entry whose from matches is appended, in table order.
      for (const CaseExpansion& e : kLowerMulti) {
        if (e.from != cp) continue;
        for (int k = 0; k < e.count; ++k) append(out, e.to[k]);
        expanded = true;
      }
      // With no mapping, the original units are copied, which keeps a lone surrogate (width 1) as
      // it was.
      if (!expanded) out.append(text.substr(i, static_cast<std::size_t>(width)));
    }
    i += static_cast<std::size_t>(width);
  }
}

bool isJsSpace(char16_t c) {
  switch (c) {
    case 0x09: case 0x0a: case 0x0b: case 0x0c: case 0x0d: case 0x20: case 0xa0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202f: case 0x205f: case 0x3000: case 0xfeff:
      return true;
    default:
      // The run 0x2000–0x200a covers the typographic spaces; 0x200b lies outside it and is kept.
      return c >= 0x2000 && c <= 0x200a;
  }
}

std::u16string stripSpace(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text)
    if (!isJsSpace(c)) out.push_back(c);
  return out;
}

namespace {

#if defined(__GNUC__)
// Eight code units in one vector (GCC and Clang vector extensions).
typedef std::uint16_t Units8 __attribute__((vector_size(16)));

Units8 load8(const char16_t* p) {
  Units8 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

Units8 splat8(char16_t c) {
  const auto u = static_cast<std::uint16_t>(c);
  return Units8{u, u, u, u, u, u, u, u};
}

// Whether any lane of a comparison result is set: one instruction in WebAssembly (v128.any_true),
// where taking the halves out lane by lane costs more than the comparisons.
template <typename Mask>
bool anyLane(Mask m) {
#if defined(__wasm_simd128__)
  v128_t v;
  std::memcpy(&v, &m, sizeof v);
  return wasm_v128_any_true(v);
#else
  // Without wasm SIMD, the 16 bytes are read as two 64-bit halves and ORed.
  std::uint64_t half[2];
  std::memcpy(half, &m, sizeof half);
  return (half[0] | half[1]) != 0;
#endif
}
#endif

}  // namespace

std::size_t findUnits(std::u16string_view hay, std::u16string_view needle) {
  const std::size_t n = needle.size();
  // Empty needles and needles longer than the text go to find, which gives 0 and npos for them.
  // Below this line n ≥ 2, so the second unit exists.
  if (n < 2 || n > hay.size()) return hay.find(needle);
  const char16_t* h = hay.data();
  const char16_t first = needle[0];
  const char16_t second = needle[1];
  const auto matchesAt = [&](std::size_t i) {
    // Compares the first two units before memcmp checks the remaining n − 2.
    return h[i] == first && h[i + 1] == second && std::memcmp(h + i + 2, needle.data() + 2, (n - 2) * sizeof(char16_t)) == 0;
  };
  std::size_t i = 0;
#if defined(__GNUC__)
  // Eight starting positions per step: lanes where the first two units match are checked in full.
  const Units8 wantFirst = splat8(first);
  const Units8 wantSecond = splat8(second);
  // The bound keeps the last lane's full needle in range. Since n ≥ 2, it also covers the second
  // load, which reads up to unit i + 8. E.g. with size 20 and n 3, steps run at 0 and 8; then 16 +
  // 7 + 3 > 20, so the scalar loop resumes at 16.
  for (; i + 7 + n <= hay.size(); i += 8) {
    if (!anyLane((load8(h + i) == wantFirst) & (load8(h + i + 1) == wantSecond))) continue;
    // Lanes are confirmed in ascending order, so the earliest match wins, as with find.
    for (std::size_t k = i; k < i + 8; ++k)
      if (matchesAt(k)) return k;
  }
#endif
  // Finishes the positions the vector loop did not reach, or covers all of them when there are no
  // vector extensions.
  for (; i + n <= hay.size(); ++i)
    if (matchesAt(i)) return i;
  return std::u16string_view::npos;
}

}  // namespace vellam::knowledge
