/*
 * Draws `links` random pairs from a seeded generator, picking each end uniformly among `cards`.
 * Self-pairs are redrawn, and fewer than two cards give an empty list.
 */
#include "random_cast.hpp"

#include "relgraph/arrange.hpp"

namespace vellam::relgraph::testkit {

std::vector<std::pair<int, int>> randomLinks(std::uint64_t seed, int cards, int links) {
  std::vector<std::pair<int, int>> out;
  if (cards < 2) return out;
  Random rnd(seed ^ 0x5EEDULL);
  while (static_cast<int>(out.size()) < links) {
    const int s = static_cast<int>(rnd.next() * cards);
    const int t = static_cast<int>(rnd.next() * cards);
    if (s != t) out.emplace_back(s, t);
  }
  return out;
}

}  // namespace vellam::relgraph::testkit
