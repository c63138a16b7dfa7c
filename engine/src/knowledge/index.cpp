/*
 * Maintains an inverted bigram index and scores slots against a question. put lower-cases the
 * title and "title text", takes their whitespace-free bigrams and lists the slot under each;
 * remove undoes exactly that, and put always calls it first. score and scoreScope both run
 * scoreInto. For each token, countHolders tallies how many of its bigrams each slot holds, which
 * decides which texts are searched. The question's bigrams are tallied the same way for the
 * Jaccard part.
 */
#include "knowledge/index.hpp"

#include <algorithm>
#include <cmath>

#include "knowledge/text.hpp"

namespace vellam::knowledge {
namespace {

constexpr std::size_t kInsertionSortMax = 48;

}  // namespace

void bigramsInto(std::u16string_view text, std::vector<std::uint32_t>& out) {
  out.clear();
  if (text.size() < 2) return;
  out.reserve(text.size() - 1);
  for (std::size_t i = 0; i + 1 < text.size(); ++i)
    out.push_back((static_cast<std::uint32_t>(text[i]) << 16) | text[i + 1]);
  if (out.size() <= kInsertionSortMax) {
    // A question's bigrams: an inline insertion sort. In WebAssembly std::sort of these numbers is
    // the C++ library's compiled copy, whose calls cost more than sorting a handful of them.
    for (std::size_t i = 1; i < out.size(); ++i) {
      const std::uint32_t v = out[i];
      std::size_t j = i;
      for (; j > 0 && out[j - 1] > v; --j) out[j] = out[j - 1];
      out[j] = v;
    }
  } else {
    std::sort(out.begin(), out.end());
  }
  // Sorted input lets unique drop repeats, so the result is a set: "aaa" gives one bigram.
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

std::vector<std::uint32_t> bigrams(std::u16string_view text) {
  std::vector<std::uint32_t> out;
  bigramsInto(text, out);
  out.shrink_to_fit();
  return out;
}

void KnowledgeIndex::put(int slot, std::u16string_view title, std::u16string_view text) {
  if (slot < 0) return;
  // briefs_ grows with slots_, so both stay indexed by the same slot number.
  if (static_cast<std::size_t>(slot) >= slots_.size()) {
    slots_.resize(static_cast<std::size_t>(slot) + 1);
    briefs_.resize(slots_.size());
  }
  // Taking the old entry out first removes its bigrams from holders_ and its units from units_;
  // without this, a replaced entry would still match its old text.
  remove(slot);
  Slot& s = slots_[static_cast<std::size_t>(slot)];
  std::u16string joined;
  joined.reserve(title.size() + 1 + text.size());
  joined.append(title).push_back(u' ');
  joined.append(text);
  s.title = lowerCase(title);
  s.hay = lowerCase(joined);
  // The bigrams come from the hay without whitespace, while the hay keeps it, so the text "宋 江"
  // holds the bigram 宋江 but not the token 宋江.
  s.grams = bigrams(stripSpace(s.hay));
  briefs_[static_cast<std::size_t>(slot)] = {true, static_cast<std::uint32_t>(s.title.size()), static_cast<std::uint32_t>(s.grams.size())};
  for (std::uint32_t g : s.grams) holders_[g].push_back(slot);
  units_ += s.title.size() + s.hay.size();
}

void KnowledgeIndex::remove(int slot) {
  if (!has(slot)) return;
  Slot& s = slots_[static_cast<std::size_t>(slot)];
  units_ -= s.title.size() + s.hay.size();
  for (std::uint32_t g : s.grams) {
    const auto it = holders_.find(g);
    if (it == holders_.end()) continue;
    std::vector<int>& list = it->second;
    const auto at = std::find(list.begin(), list.end(), slot);
    if (at != list.end()) {
      *at = list.back();
      list.pop_back();
    }
    if (list.empty()) holders_.erase(it);
  }
  s = Slot{};
  briefs_[static_cast<std::size_t>(slot)] = Brief{};
}

void KnowledgeIndex::clear() {
  // scope_ is left as it is; its slots then score 0 until they are put again.
  slots_.clear();
  briefs_.clear();
  holders_.clear();
  units_ = 0;
}

bool KnowledgeIndex::has(int slot) const {
  return slot >= 0 && static_cast<std::size_t>(slot) < slots_.size() && briefs_[static_cast<std::size_t>(slot)].used;
}

void KnowledgeIndex::countHolders(const std::vector<std::uint32_t>& grams, std::vector<std::uint32_t>& counts) const {
  counts.assign(slots_.size(), 0);
  for (std::uint32_t g : grams)
    if (const auto it = holders_.find(g); it != holders_.end())
      for (int slot : it->second) ++counts[static_cast<std::size_t>(slot)];
}

std::vector<double> KnowledgeIndex::score(std::u16string_view question, const std::vector<std::u16string>& tokens,
                                          const std::vector<int>& slots) const {
  std::vector<double> out(slots.size(), 0.0);
  Scratch scratch;
  // score uses its own scratch and views over the caller's tokens, so it stays const and leaves
  // scratch_ and the scope scores alone.
  scratch.tokens.assign(tokens.begin(), tokens.end());
  scoreInto(question, scratch.tokens, slots, scratch, out.data());
  return out;
}

void KnowledgeIndex::setScope(std::vector<int> slots) {
  scope_ = std::move(slots);
  scopeScores_.assign(scope_.size(), 0.0);
}

const std::vector<double>& KnowledgeIndex::scoreScope(std::u16string_view question, std::u16string_view joinedTokens) {
  splitTokenViews(joinedTokens, scratch_.tokens);
  scoreInto(question, scratch_.tokens, scope_, scratch_, scopeScores_.data());
  return scopeScores_;
}

void KnowledgeIndex::scoreInto(std::u16string_view question, const std::vector<std::u16string_view>& tokens,
                               const std::vector<int>& slots, Scratch& scratch, double* out) const {
  if (tokens.empty()) {
    // Without tokens the Jaccard part is skipped too, so every score is 0.
    std::fill(out, out + slots.size(), 0.0);
    return;
  }
  std::vector<int>& k = scratch.k;
  std::vector<std::uint32_t>& held = scratch.held;
  std::vector<std::uint32_t>& grams = scratch.grams;
  k.assign(slots.size(), 0);
  // The loops over the scope read the packed briefs, and a slot's texts only where they may hold
  // the token.
  const Brief* const briefs = briefs_.data();
  bool counted = false;  // whether `held` counts `grams`
  for (const std::u16string_view token : tokens) {
    if (token.empty()) continue;
    // The text can hold the token only where it holds every bigram of the token.
    bigramsInto(token, grams);
    countHolders(grams, held);
    counted = true;
    // A one-unit token has no bigrams, so all is 0, every slot holds all of them and its texts are
    // searched.
    const std::uint32_t all = static_cast<std::uint32_t>(grams.size());
    // The title starts the hay, so a title holding a token without whitespace holds its bigrams
    // too: only slots holding every bigram need their texts read.
    const bool gated = std::none_of(token.begin(), token.end(), isJsSpace);
    for (std::size_t i = 0; i < slots.size(); ++i) {
      const int slot = slots[i];
      if (!has(slot)) continue;
      const bool holdsAll = held[static_cast<std::size_t>(slot)] == all;
      // A token with whitespace has bigrams spanning the space, which the stripped hay lacks, so
      // its title is searched regardless: token "a b" scores 100 on title "a b".
      if (!holdsAll && gated) continue;
      const Slot& s = slots_[static_cast<std::size_t>(slot)];
      if (briefs[slot].titleUnits >= token.size()) {
        if (s.title == token) k[i] += 100;
        else if (findUnits(s.title, token) != std::u16string_view::npos) k[i] += 50;
      }
      if (holdsAll && findUnits(s.hay, token) != std::u16string_view::npos) k[i] += 12;
    }
  }
  std::u16string& q = scratch.question;
  lowerCaseInto(question, q);
  q.erase(std::remove_if(q.begin(), q.end(), isJsSpace), q.end());
  std::vector<std::uint32_t>& questionGrams = scratch.questionGrams;
  bigramsInto(q, questionGrams);
  // A question is often one token; its bigrams are then counted already.
  if (!counted || questionGrams != grams) countHolders(questionGrams, held);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const int slot = slots[i];
    // Unknown, negative and removed slots still get an explicit 0, since out may hold the previous
    // question's scores.
    if (!has(slot)) {
      out[i] = 0.0;
      continue;
    }
    const std::size_t common = held[static_cast<std::size_t>(slot)];
    // The union is |Q| + |S| − |Q ∩ S|. For question 宋江 and a slot of 5 bigrams that includes it,
    // that is 1 + 5 − 1 = 5, so J = 0.2 and b = 16.
    const std::size_t unionSize = questionGrams.size() + briefs[slot].grams - common;
    const double jac = unionSize == 0 ? 0.0 : static_cast<double>(common) / static_cast<double>(unionSize);
    // Math.round: halves go up.
    const double b = std::floor(jac * 80 + 0.5);
    out[i] = 0.4 * k[i] + 0.6 * b;
  }
}

std::vector<std::u16string> splitTokens(std::u16string_view joined) {
  std::vector<std::u16string_view> views;
  splitTokenViews(joined, views);
  return {views.begin(), views.end()};
}

void splitTokenViews(std::u16string_view joined, std::vector<std::u16string_view>& out) {
  out.clear();
  std::size_t start = 0;
  // The loop runs one pass past the last LF so that the final token is taken. Consecutive LFs give
  // no empty tokens, so "ab\n\ncd" yields ab and cd, and empty input yields nothing.
  while (start <= joined.size()) {
    std::size_t end = joined.find(u'\n', start);
    if (end == std::u16string_view::npos) end = joined.size();
    if (end > start) out.push_back(joined.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace vellam::knowledge
