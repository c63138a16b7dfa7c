#include "knowledge/index.hpp"

#include <algorithm>
#include <cmath>

#include "knowledge/text.hpp"

namespace vellam::knowledge {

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
}

void KnowledgeIndex::clear() {
  slots_.clear();
  holders_.clear();
  units_ = 0;
}

bool KnowledgeIndex::has(int slot) const {
  return slot >= 0 && static_cast<std::size_t>(slot) < slots_.size() && slots_[static_cast<std::size_t>(slot)].used;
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
  if (tokens.empty()) return out;
  std::vector<int> k(slots.size(), 0);
  std::vector<std::uint32_t> held;
  for (const auto& token : tokens) {
    if (token.empty()) continue;
    // The text can hold the token only where it holds every bigram of the token.
    const std::vector<std::uint32_t> grams = bigrams(token);
    countHolders(grams, held);
    for (std::size_t i = 0; i < slots.size(); ++i) {
      if (!has(slots[i])) continue;
      const std::size_t slot = static_cast<std::size_t>(slots[i]);
      const Slot& s = slots_[slot];
      if (s.title == token) k[i] += 100;
      else if (findUnits(s.title, token) != std::u16string_view::npos) k[i] += 50;
      if (held[slot] == grams.size() && findUnits(s.hay, token) != std::u16string_view::npos) k[i] += 12;
    }
  }
  const std::vector<std::uint32_t> qGrams = bigrams(stripSpace(lowerCase(question)));
  countHolders(qGrams, held);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!has(slots[i])) continue;
    const std::size_t slot = static_cast<std::size_t>(slots[i]);
    const std::size_t common = held[slot];
    const std::size_t unionSize = qGrams.size() + slots_[slot].grams.size() - common;
    const double jac = unionSize == 0 ? 0.0 : static_cast<double>(common) / static_cast<double>(unionSize);
    // Math.round: halves go up.
    const double b = std::floor(jac * 80 + 0.5);
    out[i] = 0.4 * k[i] + 0.6 * b;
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
