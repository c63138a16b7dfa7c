// Spreading the cards of the character relation graph: a seeded random start on a ring, a force
// layout that keeps linked cards about one ring radius apart, and rounds that push apart cards
// closer than the spacing. Only IEEE-exact operations (+ − × ÷ √) feed the positions, so the
// native and the WebAssembly builds give identical results for one seed.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace vellam::relgraph {

inline constexpr double kSpacing = 196;
inline constexpr double kMargin = 100;

struct Point {
  double x = 0;
  double y = 0;
};

/** The canvas the view shows; width 0 means there is none. */
struct Viewport {
  double width = 0;
  double height = 0;
  double scale = 1;
};

/** The area cards are kept in: [margin, width − margin] × [margin, height − margin]. */
struct Area {
  double width = 0;
  double height = 0;
  double margin = kMargin;
  Point centre;
  /** Ring radius, also the ideal length of a relation line. */
  double ring = 0;
};

/**
 * The area for `cards` cards: the view's size at its zoom, never less than 960 × 720, and growing
 * with the cast (about 196·√(1.5·n) on a side) so a large cast has room to settle.
 */
Area areaFor(const Viewport& view, int cards);

/** Deterministic random numbers (splitmix64), uniform in [0, 1). */
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  double next();
  /** A unit vector in a uniformly random direction (rejection sampling; no trigonometry). */
  Point direction();
  /** Uniform in [−1, 1). */
  double signedUnit() { return next() * 2 - 1; }

 private:
  std::uint64_t state_;
};

struct ArrangeResult {
  std::vector<Point> positions;
  /** Separation rounds run, and whether the last one found no pair closer than the spacing. */
  int separationRounds = 0;
  bool separated = false;
};

/**
 * Arranges `cards` cards; `links` are index pairs (duplicates, reversed pairs, self-links and
 * indices out of range are ignored).
 */
ArrangeResult arrange(int cards, const std::vector<std::pair<int, int>>& links, const Viewport& view, std::uint64_t seed);

/**
 * Places the cards whose coordinates are not finite, leaving the others where they are: each goes
 * to a free spot (no card within the spacing) around the centre of the placed cards, or of the
 * area when none is placed. `positions` holds x, y per card; returns how many were placed.
 */
int placeMissing(std::vector<Point>& positions, const Viewport& view, std::uint64_t seed);

}  // namespace vellam::relgraph
