/*
 * Builds route keys from point lists and compares keys by a fixed rank for each byte, so the
 * engine orders keys the way the header's collation string lists the characters.
 */
#include "skilltree/textkeys.hpp"

#include <algorithm>
#include <array>

namespace vellam::skilltree {

std::string routeKey(std::span<const Point> points) {
  std::string key;
  key.reserve(points.size() * 12);
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i) key += '|';
    key += jsNumber(points[i].x);
    key += ',';
    key += jsNumber(points[i].y);
  }
  return key;
}

std::string routeKey(const std::vector<Point>& points) { return routeKey(std::span<const Point>(points)); }

namespace {

constexpr std::array<int, 256> makeRanks() {
  std::array<int, 256> ranks{};
  // Every byte first gets rank 1000 plus its code, so characters not in the collation string sort
  // after all listed ones, by byte value; listed characters then take their position, 0 to 15.
  for (int c = 0; c < 256; ++c) ranks[static_cast<std::size_t>(c)] = 1000 + c;
  for (std::size_t i = 0; i < kKeyCollationOrder.size(); ++i)
    ranks[static_cast<unsigned char>(kKeyCollationOrder[i])] = static_cast<int>(i);
  return ranks;
}

constexpr std::array<int, 256> kRanks = makeRanks();

}  // namespace

// Example: "1,2" against "1.2" differ at index 1, where ',' has rank 1 and '.' rank 2, so the
// result is -1.
int collateKeys(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int ra = kRanks[static_cast<unsigned char>(a[i])];
    const int rb = kRanks[static_cast<unsigned char>(b[i])];
    if (ra != rb) return ra < rb ? -1 : 1;
  }
  // Equal up to the shorter length, so the shorter key, a prefix of the other, comes first.
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace vellam::skilltree
