// Lower-casing and whitespace as the page's JavaScript does them (the Node property test checks
// the same functions against V8 on random text; these are the cases worth naming).
#include <gtest/gtest.h>

#include "knowledge/text.hpp"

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
