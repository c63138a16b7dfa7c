// The book's text index for the assistant's retrieval. Each entry (a story-bible record or a
// chapter body) sits in a numbered slot holding its lower-cased title and text and the set of its
// two-code-unit substrings; the page puts only the entries that changed.
//
// The index is inverted: each bigram lists the slots that hold it. A question then costs one look-up
// per bigram of the question and of its tokens and a sequential pass over those lists, instead of
// probes into every slot's own set: those probes were scattered memory accesses, and a book's worth
// of them was slow wherever memory latency is not hidden (WebAssembly in particular).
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
#include <unordered_map>
#include <vector>

namespace vellam::knowledge {

// Sorted, distinct bigrams of `text`, each as (first unit << 16) | second unit.
std::vector<std::uint32_t> bigrams(std::u16string_view text);
// The same into `out` (its storage reused).
void bigramsInto(std::u16string_view text, std::vector<std::uint32_t>& out);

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

  // The slots that scoreScope scores, in the caller's order: set again only when the caller's entry
  // list changes, so that a question does not pass the whole list again.
  void setScope(std::vector<int> slots);
  std::size_t scopeSize() const { return scope_.size(); }
  // Scores of the scope's slots (as score gives them) for the question; `joinedTokens` are the
  // page's tokens joined by LF. The result lives in the index, and its storage stays where it is
  // until the next setScope.
  const std::vector<double>& scoreScope(std::u16string_view question, std::u16string_view joinedTokens);
  // The scores of the last scoreScope (zeros before the first).
  const std::vector<double>& scopeScores() const { return scopeScores_; }

 private:
  struct Slot {
    std::u16string title;                // lower-cased
    std::u16string hay;                  // lower-cased "title text"
    std::vector<std::uint32_t> grams;    // bigrams of hay without whitespace, sorted and distinct
  };
  // What a question reads of every slot in the scope, packed together (see scoreInto).
  struct Brief {
    bool used = false;
    std::uint32_t titleUnits = 0;
    std::uint32_t grams = 0;
  };
  // Working storage of one question, kept between questions so that a question allocates little.
  struct Scratch {
    std::vector<std::u16string_view> tokens;
    std::u16string question;  // lower-cased, then without whitespace
    std::vector<std::uint32_t> grams;
    std::vector<std::uint32_t> questionGrams;
    std::vector<std::uint32_t> held;
    std::vector<int> k;
  };
  // Counts, by slot number, how many of `grams` (distinct) each slot holds.
  void countHolders(const std::vector<std::uint32_t>& grams, std::vector<std::uint32_t>& counts) const;
  // Scores of `slots` into `out` (as many as there are slots; every one written).
  void scoreInto(std::u16string_view question, const std::vector<std::u16string_view>& tokens,
                 const std::vector<int>& slots, Scratch& scratch, double* out) const;

  std::vector<Slot> slots_;
  std::vector<Brief> briefs_;  // by slot, beside slots_
  std::unordered_map<std::uint32_t, std::vector<int>> holders_;  // bigram -> slots holding it
  std::size_t units_ = 0;
  std::vector<int> scope_;
  std::vector<double> scopeScores_;
  Scratch scratch_;
};

// Splits the page's token list (joined by LF) into tokens.
std::vector<std::u16string> splitTokens(std::u16string_view joined);
// The same as views into `joined`, into `out` (its storage reused).
void splitTokenViews(std::u16string_view joined, std::vector<std::u16string_view>& out);

}  // namespace vellam::knowledge
