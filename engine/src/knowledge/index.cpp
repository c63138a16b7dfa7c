#include "knowledge/index.hpp"

#include <algorithm>
#include <cmath>

#include "knowledge/text.hpp"

namespace vellam::knowledge {
namespace {

std::uint32_t filterBit(std::uint32_t gram, std::uint32_t mask) { return (gram * 0x9e3779b1u >> 7) & mask; }

}  // namespace

bool KnowledgeIndex::Slot::mayHold(std::uint32_t gram) const {
  const std::uint32_t bit = filterBit(gram, filterMask);
  return (filter[bit >> 6] >> (bit & 63)) & 1u;
}

bool KnowledgeIndex::Slot::holds(std::uint32_t gram) const {
  return mayHold(gram) && std::binary_search(grams.begin(), grams.end(), gram);
}

std::vector<std::uint32_t> bigrams(std::u16string_view text) {
  std::vector<std::uint32_t> out;
  if (text.size() < 2) return out;
  out.reserve(text.size() - 1);
  for (std::size_t i = 0; i + 1 < text.size(); ++i)
    out.push_back((static_cast<std::uint32_t>(text[i]) << 16) | text[i + 1]);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  out.shrink_to_fit();
  return out;
}

void KnowledgeIndex::put(int slot, std::u16string_view title, std::u16string_view text) {
  if (slot < 0) return;
  if (static_cast<std::size_t>(slot) >= slots_.size()) slots_.resize(static_cast<std::size_t>(slot) + 1);
  remove(slot);
  Slot& s = slots_[static_cast<std::size_t>(slot)];
  std::u16string joined;
  joined.reserve(title.size() + 1 + text.size());
  joined.append(title).push_back(u' ');
  joined.append(text);
  s.used = true;
  s.title = lowerCase(title);
  s.hay = lowerCase(joined);
  s.grams = bigrams(stripSpace(s.hay));
  std::uint32_t bits = 64;
  while (bits < s.grams.size() * 8 && bits < (1u << 24)) bits <<= 1;
  s.filterMask = bits - 1;
  s.filter.assign(bits / 64, 0);
  for (std::uint32_t g : s.grams) {
    const std::uint32_t bit = filterBit(g, s.filterMask);
    s.filter[bit >> 6] |= std::uint64_t{1} << (bit & 63);
  }
  units_ += s.title.size() + s.hay.size();
}

void KnowledgeIndex::remove(int slot) {
  if (!has(slot)) return;
  Slot& s = slots_[static_cast<std::size_t>(slot)];
  units_ -= s.title.size() + s.hay.size();
  s = Slot{};
}

void KnowledgeIndex::clear() {
  slots_.clear();
  units_ = 0;
}

bool KnowledgeIndex::has(int slot) const {
  return slot >= 0 && static_cast<std::size_t>(slot) < slots_.size() && slots_[static_cast<std::size_t>(slot)].used;
}

std::vector<double> KnowledgeIndex::score(std::u16string_view question, const std::vector<std::u16string>& tokens,
                                          const std::vector<int>& slots) const {
  std::vector<double> out(slots.size(), 0.0);
  if (tokens.empty()) return out;
  const std::vector<std::uint32_t> qGrams = bigrams(stripSpace(lowerCase(question)));
  std::vector<std::vector<std::uint32_t>> tokenGrams;
  tokenGrams.reserve(tokens.size());
  for (const auto& t : tokens) tokenGrams.push_back(bigrams(t));

  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!has(slots[i])) continue;
    const Slot& s = slots_[static_cast<std::size_t>(slots[i])];
    int k = 0;
    for (std::size_t t = 0; t < tokens.size(); ++t) {
      const std::u16string& token = tokens[t];
      if (token.empty()) continue;
      if (s.title == token) k += 100;
      else if (s.title.find(token) != std::u16string::npos) k += 50;
      // The text can hold the token only where it holds every bigram of the token.
      bool possible = true;
      for (std::uint32_t g : tokenGrams[t])
        if (!s.holds(g)) {
          possible = false;
          break;
        }
      if (possible && s.hay.find(token) != std::u16string::npos) k += 12;
    }
    std::size_t common = 0;
    for (std::uint32_t g : qGrams)
      if (s.holds(g)) ++common;
    const std::size_t unionSize = qGrams.size() + s.grams.size() - common;
    const double jac = unionSize == 0 ? 0.0 : static_cast<double>(common) / static_cast<double>(unionSize);
    // Math.round: halves go up.
    const double b = std::floor(jac * 80 + 0.5);
    out[i] = 0.4 * k + 0.6 * b;
  }
  return out;
}

std::vector<std::u16string> splitTokens(std::u16string_view joined) {
  std::vector<std::u16string> out;
  std::size_t start = 0;
  while (start <= joined.size()) {
    std::size_t end = joined.find(u'\n', start);
    if (end == std::u16string_view::npos) end = joined.size();
    if (end > start) out.emplace_back(joined.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace vellam::knowledge
