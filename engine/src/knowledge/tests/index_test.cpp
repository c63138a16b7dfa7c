#include <gtest/gtest.h>

#include "knowledge/index.hpp"

using vellam::knowledge::bigrams;
using vellam::knowledge::KnowledgeIndex;
using vellam::knowledge::splitTokens;

namespace {

double scoreOf(const KnowledgeIndex& index, std::u16string_view q, std::vector<std::u16string> tokens, int slot) {
  return index.score(q, tokens, {slot})[0];
}

}  // namespace

TEST(KnowledgeIndex, KeywordAndBigramParts) {
  KnowledgeIndex index;
  index.put(0, u"宋江", u"梁山 首领");
  index.put(1, u"宋江传", u"");
  index.put(2, u"李逵", u"宋江 的兄弟");
  index.put(3, u"林冲", u"豹子头");
  // Question "宋江": bigram set {宋江}. Slot 0 hay "宋江梁山首领" has 5 bigrams → J = 1/5 → b = 16.
  // k = 100 (title equals) + 12 (text holds it).
  EXPECT_DOUBLE_EQ(scoreOf(index, u"宋江", {u"宋江"}, 0), 0.4 * 112 + 0.6 * 16);
  // Title contains the token: 50 + 12; hay "宋江传" → {宋江, 江传}, J = 1/2 → 40.
  EXPECT_DOUBLE_EQ(scoreOf(index, u"宋江", {u"宋江"}, 1), 0.4 * 62 + 0.6 * 40);
  // Only the text: 12; hay "李逵宋江的兄弟" → 6 bigrams, J = 1/6 → round(13.33) = 13.
  EXPECT_DOUBLE_EQ(scoreOf(index, u"宋江", {u"宋江"}, 2), 0.4 * 12 + 0.6 * 13);
  EXPECT_DOUBLE_EQ(scoreOf(index, u"宋江", {u"宋江"}, 3), 0.0);
  // No tokens: nothing scores, whatever the bigrams.
  EXPECT_DOUBLE_EQ(scoreOf(index, u"宋江", {}, 0), 0.0);
}

TEST(KnowledgeIndex, CaseAndWhitespaceFollowThePageRules) {
  KnowledgeIndex index;
  index.put(0, u"Alpha Team", u"");
  // The question is lower-cased and loses its spaces before bigrams; tokens come lower-cased.
  const double s = scoreOf(index, u"ALPHA  team", {u"alpha", u"team"}, 0);
  EXPECT_DOUBLE_EQ(s, 0.4 * (50 + 12 + 50 + 12) + 0.6 * 80);
}

TEST(KnowledgeIndex, TokenSplitAcrossWhitespaceIsNotAMatch) {
  // "宋 江" holds the bigram 宋江 once spaces are removed, but not the token itself.
  KnowledgeIndex index;
  index.put(0, u"标题", u"宋 江");
  const double s = scoreOf(index, u"宋江", {u"宋江"}, 0);
  EXPECT_DOUBLE_EQ(s, 0.6 * 27);  // J({宋江}, {标题, 题宋, 宋江}) = 1/3 → 27; no keyword part
}

TEST(KnowledgeIndex, PutReplacesAndRemoveEmpties) {
  KnowledgeIndex index;
  index.put(5, u"甲乙", u"丙丁");
  EXPECT_TRUE(index.has(5));
  EXPECT_FALSE(index.has(4));
  EXPECT_GT(scoreOf(index, u"丙丁", {u"丙丁"}, 5), 0);
  index.put(5, u"甲乙", u"戊己");
  EXPECT_DOUBLE_EQ(scoreOf(index, u"丙丁", {u"丙丁"}, 5), 0);
  const std::size_t units = index.textUnits();
  index.remove(5);
  EXPECT_FALSE(index.has(5));
  EXPECT_EQ(index.textUnits(), units - (2 + 5));
  // Unknown and negative slots score 0 and are ignored.
  EXPECT_EQ(index.score(u"丙丁", {u"丙丁"}, {-1, 99}), (std::vector<double>{0, 0}));
}

TEST(KnowledgeIndex, BigramsAndTokensHelpers) {
  EXPECT_EQ(bigrams(u"aaa").size(), 1u);
  EXPECT_TRUE(bigrams(u"a").empty());
  EXPECT_EQ(splitTokens(u"ab\ncd\n\nef"), (std::vector<std::u16string>{u"ab", u"cd", u"ef"}));
  EXPECT_TRUE(splitTokens(u"").empty());
}

TEST(KnowledgeIndex, SlotsSharingBigramsKeepThemWhenOthersLeave) {
  // Every slot holds 宋江; taking slots out (and putting one back changed) must leave the others'
  // bigrams in place.
  KnowledgeIndex index;
  for (int slot = 0; slot < 5; ++slot) index.put(slot, u"章", u"宋江 李逵");
  const double full = scoreOf(index, u"宋江", {u"宋江"}, 4);
  index.remove(0);
  index.put(2, u"章", u"林冲");
  index.remove(3);
  EXPECT_DOUBLE_EQ(scoreOf(index, u"宋江", {u"宋江"}, 1), full);
  EXPECT_DOUBLE_EQ(scoreOf(index, u"宋江", {u"宋江"}, 4), full);
  EXPECT_DOUBLE_EQ(scoreOf(index, u"宋江", {u"宋江"}, 2), 0);
  index.put(0, u"章", u"宋江 李逵");
  EXPECT_DOUBLE_EQ(scoreOf(index, u"宋江", {u"宋江"}, 0), full);
  index.clear();
  index.put(1, u"章", u"李逵");
  EXPECT_DOUBLE_EQ(scoreOf(index, u"宋江", {u"宋江"}, 1), 0);
}

TEST(KnowledgeIndex, ScopeScoresAsTheSlotListDoes) {
  // The scope holds slots across questions and edits: each question scores the index as it is
  // then, in the scope's order, with the tokens split from their LF-joined form.
  KnowledgeIndex index;
  index.put(0, u"宋江", u"梁山 首领");
  index.put(1, u"李逵", u"宋江 的兄弟");
  index.put(2, u"Alpha", u"TEAM alpha 宋江");
  index.setScope({2, 0, 7, 1, -1});
  EXPECT_EQ(index.scopeScores(), std::vector<double>(5, 0.0));
  const struct {
    std::u16string_view question, joined;
    std::vector<std::u16string> tokens;
  } cases[] = {
      {u"宋江和李逵", u"宋江和李逵", {u"宋江和李逵"}},
      {u"ALPHA 宋江", u"alpha\n\n宋江\n", {u"alpha", u"宋江"}},
      {u"宋江", u"", {}},
  };
  for (const auto& c : cases) {
    const std::vector<double> want = index.score(c.question, c.tokens, {2, 0, 7, 1, -1});
    EXPECT_EQ(index.scoreScope(c.question, c.joined), want);
  }
  index.put(0, u"林冲", u"豹子头");
  index.remove(2);
  EXPECT_EQ(index.scoreScope(u"宋江", u"宋江"), index.score(u"宋江", {u"宋江"}, {2, 0, 7, 1, -1}));
  index.setScope({1});
  EXPECT_EQ(index.scoreScope(u"宋江", u"宋江"), index.score(u"宋江", {u"宋江"}, {1}));
  EXPECT_GT(index.scopeScores()[0], 0);
}

TEST(KnowledgeIndex, TitleHoldingATokenWithWhitespaceStillCounts) {
  // Whitespace leaves the bigrams, so such a token's bigrams are not held: the title is read anyway.
  KnowledgeIndex index;
  index.put(0, u"a b", u"");
  index.put(1, u"xa bx", u"");
  EXPECT_EQ(index.score(u"z", {u"a b"}, {0, 1}), (std::vector<double>{0.4 * 100, 0.4 * 50}));
}
