// Lower-casing and whitespace as the page's JavaScript does them (the Node property test checks
// the same functions against V8 on random text; these are the cases worth naming).
#include <gtest/gtest.h>

#include <random>

#include "knowledge/text.hpp"

using vellam::knowledge::findUnits;
using vellam::knowledge::lowerCase;
using vellam::knowledge::stripSpace;

TEST(KnowledgeText, LowerCaseMatchesJavaScript) {
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {u"ABC xyZ 宋江", u"abc xyz 宋江"},
      {u"ÀÉÎ", u"àéî"},
      {u"ΑΣ", u"ας"},            // final sigma after a cased letter
      {u"Σ", u"σ"},              // alone: not final
      {u"ΑΣΑ", u"ασα"},          // inside a word
      {u"ΑΣ'", u"ας'"},          // a case-ignorable mark after it does not count
      {u"\u0130", u"i\u0307"},   // dotted capital I expands to two code units
      {u"\U00010400", u"\U00010428"},  // astral letter (surrogate pair)
      {u"\xd801", u"\xd801"},    // lone surrogate stays
      {u"Ａ", u"ａ"},              // full-width
  };
  for (const auto& c : cases) EXPECT_EQ(lowerCase(c.in), c.out);
}

TEST(KnowledgeText, StripSpaceRemovesTheJsWhitespaceClass) {
  EXPECT_EQ(stripSpace(u" a\tb\nc\u3000d\u00a0e\ufeff\u2028f\u200ag"), u"abcdefg");
  // Zero-width space and ideographic comma are not whitespace in JavaScript.
  EXPECT_EQ(stripSpace(u"a\u200bb、c"), u"a\u200bb、c");
}

TEST(KnowledgeText, FindUnitsAgreesWithFind) {
  // Named edges: empty and one-unit needles, needle longer than the text, a match in the last
  // possible place, a near miss that matches the first two units only.
  const std::u16string_view named[][2] = {
      {u"宋江李逵", u""}, {u"宋江李逵", u"李"}, {u"宋", u"宋江"}, {u"0123456789宋江", u"宋江"},
      {u"宋江宋江宋江宋江宋江李", u"宋江李"}, {u"宋江宋江宋江宋江宋江宋", u"宋江李"}, {u"abcdefghijklmnop", u"op"}};
  for (const auto& c : named) EXPECT_EQ(findUnits(c[0], c[1]), c[0].find(c[1])) << c[0].size();
  // Random texts over three units, so that partial matches are everywhere, of lengths around the
  // eight-unit steps.
  std::mt19937 rng(7);
  const char16_t alphabet[] = {u'宋', u'江', u'a'};
  const auto text = [&](std::size_t n) {
    std::u16string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(alphabet[rng() % 3]);
    return s;
  };
  for (int round = 0; round < 4000; ++round) {
    const std::u16string hay = text(rng() % 40);
    const std::u16string needle = text(2 + rng() % 4);
    ASSERT_EQ(findUnits(hay, needle), hay.find(needle)) << round;
  }
}
