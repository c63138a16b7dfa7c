// The book's text index for the assistant's retrieval. Each entry (a story-bible record or a
// chapter body) sits in a numbered slot holding its lower-cased title and text and the sorted set
// of its two-code-unit substrings; the page puts only the entries that changed, so a question over
// a long book costs a few probes per entry instead of a pass over the text: each slot keeps a
// bit filter of its bigrams that rules most absent bigrams out before the sorted set is searched.
//
// The score of an entry for a question with tokens t1…tn (lower-case, from the page's rules):
//   k = Σ (100 if title == t, else 50 if the title contains t) + (12 if "title text" contains t)
//   b = round(80 × Jaccard(bigrams of the question, bigrams of "title text")), both lower-cased
//       with whitespace removed
//   score = 0.4 k + 0.6 b      (0 when there are no tokens)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vellam::knowledge {

// Sorted, distinct bigrams of `text`, each as (first unit << 16) | second unit.
std::vector<std::uint32_t> bigrams(std::u16string_view text);

class KnowledgeIndex {
 public:
  // Stores an entry in `slot` (any non-negative number; the index grows to hold it).
  void put(int slot, std::u16string_view title, std::u16string_view text);
  void remove(int slot);
  void clear();
  bool has(int slot) const;
  int slotCount() const { return static_cast<int>(slots_.size()); }
  // Code units held, for the page's memory figures.
  std::size_t textUnits() const { return units_; }

  // Scores of `slots` for the question; `tokens` are the page's tokens (lower-case, no whitespace).
  // An empty slot scores 0.
  std::vector<double> score(std::u16string_view question, const std::vector<std::u16string>& tokens,
                            const std::vector<int>& slots) const;

 private:
  struct Slot {
    bool used = false;
    std::u16string title;                // lower-cased
    std::u16string hay;                  // lower-cased "title text"
    std::vector<std::uint32_t> grams;    // bigrams of hay without whitespace
    std::vector<std::uint64_t> filter;   // one bit per hashed bigram, ~8 bits per bigram
    std::uint32_t filterMask = 0;        // bit count - 1 (a power of two)
    bool mayHold(std::uint32_t gram) const;
    bool holds(std::uint32_t gram) const;
  };
  std::vector<Slot> slots_;
  std::size_t units_ = 0;
};

// Splits the page's token list (joined by LF) into tokens.
std::vector<std::u16string> splitTokens(std::u16string_view joined);

}  // namespace vellam::knowledge
