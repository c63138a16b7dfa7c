/*
 * Lays out cards in a rectangle sized from the viewport and the card count. arrange places the
 * first card near the centre and the rest on a ring by rejection sampling. It then runs a fixed
 * number of force rounds: pairwise inverse-square repulsion, springs along links pulling toward
 * the ring radius, gravity toward the centre, damping and clamping. Finally, separation rounds
 * push close pairs apart until none remain or the round limit is hit. placeMissing reuses the ring
 * sampling to fill non-finite positions, and all randomness comes from the Random passed to each
 * helper.
 */
#include "relgraph/arrange.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace vellam::relgraph {

namespace {

constexpr int kPlacementTries = 96;
// Pairs this close to the spacing count as apart: the push leaves them a hair over it, and
// rounding must not keep the separation rounds going.
constexpr double kSlack = 1e-6;
// The separation rounds push a close pair a little past the spacing: pairs left exactly at it
// are bumped back under it by their neighbours' pushes, and a large cast would never settle.
constexpr double kClearance = 20;
constexpr int kForceRounds = 140;
constexpr int kSeparationRounds = 36;
// Each card of a pair moves 0.52 of the shortfall, so the pair together gains 1.04 of it.
constexpr double kPushShare = 0.52;
constexpr double kRepulsion = 34000;
constexpr double kSpring = 0.011;
constexpr double kGravity = 0.0008;
constexpr double kDamping = 0.84;

double clampTo(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

void clampInto(Point& p, const Area& a) {
  p.x = clampTo(p.x, a.margin, a.width - a.margin);
  p.y = clampTo(p.y, a.margin, a.height - a.margin);
}

bool finite(const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

/**
 * Pushes two cards closer than the spacing apart along their line, each by (spacing + clearance
 * − distance) × 0.52 (in a random direction when they are less than 1 apart). False when they
 * already keep the spacing.
 */
bool pushPair(Point& a, Point& b, Random& rnd, double clearance) {
  double dx = b.x - a.x;
  double dy = b.y - a.y;
  double d = std::sqrt(dx * dx + dy * dy);
  if (d >= kSpacing - kSlack) return false;
  // Cards less than 1 apart have no usable line, so a random unit direction is used and d is taken
  // as 1 to keep the push finite.
  if (d < 1) {
    const Point u = rnd.direction();
    dx = u.x;
    dy = u.y;
    d = 1;
  } else {
    dx /= d;
    dy /= d;
  }
  // E.g. with clearance 20 and d = spacing − 10, each card moves 30 × 0.52 = 15.6, leaving them
  // spacing + 21.2 apart.
  const double move = (kSpacing + clearance - d) * kPushShare;
  a.x -= dx * move;
  a.y -= dy * move;
  b.x += dx * move;
  b.y += dy * move;
  return true;
}

/** One round of pushing apart every pair closer than the spacing; true when some pair was. */
bool pushApart(std::vector<Point>& pos, Random& rnd) {
  bool any = false;
  for (std::size_t i = 0; i < pos.size(); ++i) {
    // pushPair is evaluated before any, so short-circuiting never skips a pair. Pushes apply at
    // once, so later pairs see the earlier moves; nothing is clamped here.
    for (std::size_t j = i + 1; j < pos.size(); ++j) any = pushPair(pos[i], pos[j], rnd, kClearance) || any;
  }
  return any;
}

bool freeSpot(const std::vector<Point>& pos, const std::vector<bool>& placed, const Point& p) {
  for (std::size_t k = 0; k < pos.size(); ++k) {
    if (!placed[k]) continue;
    const double dx = pos[k].x - p.x;
    const double dy = pos[k].y - p.y;
    // Squared distances avoid a square root. Only placed cards are compared, so whatever unplaced
    // slots hold is ignored.
    if (dx * dx + dy * dy < kSpacing * kSpacing) return false;
  }
  return true;
}

/** The ring placement of one card around `centre`: up to 96 tries, else a random point of the area. */
Point ringSpot(const std::vector<Point>& pos, const std::vector<bool>& placed, const Area& a, const Point& centre, Random& rnd) {
  for (int t = 0; t < kPlacementTries; ++t) {
    const Point u = rnd.direction();
    // The radius lies between 0.45 and 1.3 ring. Jitter scaled by 40 and 30 is added, and the
    // point is clamped into the area before the spacing test.
    const double r = a.ring * (0.45 + 0.85 * rnd.next());
    Point p{centre.x + r * u.x + rnd.signedUnit() * 40, centre.y + r * u.y + rnd.signedUnit() * 30};
    clampInto(p, a);
    if (freeSpot(pos, placed, p)) return p;
  }
  // After 96 failures, a uniform point inside the margins is returned without a spacing check.
  return {a.margin + rnd.next() * (a.width - 2 * a.margin), a.margin + rnd.next() * (a.height - 2 * a.margin)};
}

}  // namespace

double Random::next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z ^= z >> 31;
  // The top 53 bits, scaled by 2^-53, give a double in [0, 1).
  return static_cast<double>(z >> 11) * 0x1.0p-53;
}

Point Random::direction() {
  for (;;) {
    const double x = signedUnit();
    const double y = signedUnit();
    const double d2 = x * x + y * y;
    // Points outside the unit disc or too close to the origin are rejected; the survivor is
    // normalised to a unit vector.
    if (d2 > 1e-6 && d2 <= 1) {
      const double d = std::sqrt(d2);
      return {x / d, y / d};
    }
  }
}

Area areaFor(const Viewport& view, int cards) {
  Area a;
  // The scale is floored at 0.35, and a non-finite scale counts as 1.
  const double z = std::max(0.35, std::isfinite(view.scale) ? view.scale : 1.0);
  const bool canvas = std::isfinite(view.width) && std::isfinite(view.height) && view.width > 0 && view.height > 0;
  a.width = canvas ? std::max(960.0, view.width / z * 1.35) : 1200;
  a.height = canvas ? std::max(720.0, view.height / z * 1.35) : 900;
  // The side grows with the square root of the card count, giving each card about 1.5
  // spacing-squared of room. E.g. 100 cards need kSpacing × √150 ≈ 12.2 spacings plus margins.
  const double side = kSpacing * std::sqrt(1.5 * std::max(0, cards)) + 2 * a.margin;
  a.width = std::max(a.width, side);
  a.height = std::max(a.height, side);
  a.centre = {a.margin + a.width / 2, a.margin + a.height / 2};
  // E.g. a 1200 × 900 area gets ring max(280, 0.42 × 900 = 378) = 378.
  a.ring = std::max(280.0, 0.42 * std::min(a.width, a.height));
  return a;
}

ArrangeResult arrange(int cards, const std::vector<std::pair<int, int>>& links, const Viewport& view, std::uint64_t seed) {
  ArrangeResult out;
  if (cards <= 0) return out;
  const Area a = areaFor(view, cards);
  Random rnd(seed);
  const auto n = static_cast<std::size_t>(cards);

  // Links with an end out of range, or with both ends equal, are dropped. The ordered set merges
  // duplicates and reversed pairs and fixes their order.
  std::set<std::pair<int, int>> pairSet;
  for (auto [s, t] : links) {
    if (s < 0 || t < 0 || s >= cards || t >= cards || s == t) continue;
    pairSet.insert({std::min(s, t), std::max(s, t)});
  }
  const std::vector<std::pair<int, int>> pairs(pairSet.begin(), pairSet.end());

  std::vector<Point> pos(n);
  std::vector<bool> placed(n, false);
  // The first card is offset from the centre by signedUnit × 0.175 ring on each axis. Every later
  // card is ring-placed against the cards placed before it.
  pos[0] = {a.centre.x + rnd.signedUnit() * 0.175 * a.ring, a.centre.y + rnd.signedUnit() * 0.175 * a.ring};
  placed[0] = true;
  for (std::size_t i = 1; i < n; ++i) {
    pos[i] = ringSpot(pos, placed, a, a.centre, rnd);
    placed[i] = true;
  }

  std::vector<Point> vel(n);
  for (int round = 0; round < kForceRounds; ++round) {
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = i + 1; j < n; ++j) {
        // Clearance is 0 here. Pairs too close are split first, which gives coincident cards a
        // direction that the repulsion below lacks under distance 1.
        pushPair(pos[i], pos[j], rnd, 0);
        const double dx = pos[j].x - pos[i].x;
        const double dy = pos[j].y - pos[i].y;
        const double d = std::sqrt(dx * dx + dy * dy);
        const double dd = d < 1 ? 1 : d;
        const double f = kRepulsion / (dd * dd);
        const double ux = d < 1 ? 0 : dx / d;
        const double uy = d < 1 ? 0 : dy / d;
        vel[i].x -= ux * f;
        vel[i].y -= uy * f;
        vel[j].x += ux * f;
        vel[j].y += uy * f;
      }
    }
    for (auto [s, t] : pairs) {
      const double dx = pos[t].x - pos[s].x;
      const double dy = pos[t].y - pos[s].y;
      const double d = std::sqrt(dx * dx + dy * dy);
      if (d < 1e-9) continue;
      // The force is positive when a linked pair is farther apart than the ring radius, pulling
      // them together; when they are closer, it is negative and pushes them out toward it.
      const double f = kSpring * (d - a.ring);
      vel[s].x += dx / d * f;
      vel[s].y += dy / d * f;
      vel[t].x -= dx / d * f;
      vel[t].y -= dy / d * f;
    }
    for (std::size_t i = 0; i < n; ++i) {
      // Gravity is added, the position is advanced by velocity, then velocity is damped by 0.84
      // and the card clamped. Velocity carries over between rounds.
      vel[i].x += (a.centre.x - pos[i].x) * kGravity;
      vel[i].y += (a.centre.y - pos[i].y) * kGravity;
      pos[i].x += vel[i].x;
      pos[i].y += vel[i].y;
      vel[i].x *= kDamping;
      vel[i].y *= kDamping;
      clampInto(pos[i], a);
    }
  }

  // separationRounds records how many rounds ran. separated is set only when a round finds no
  // close pair, so 36 rounds that all pushed leave it false.
  for (int round = 0; round < kSeparationRounds; ++round) {
    out.separationRounds = round + 1;
    if (!pushApart(pos, rnd)) {
      out.separated = true;
      break;
    }
  }
  out.positions = std::move(pos);
  return out;
}

int placeMissing(std::vector<Point>& positions, const Viewport& view, std::uint64_t seed) {
  const std::size_t n = positions.size();
  std::vector<bool> placed(n);
  Point sum;
  int have = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // A card counts as placed when both of its coordinates are finite. The centroid of those cards
    // is taken once, before any missing card is added.
    placed[i] = finite(positions[i]);
    if (!placed[i]) continue;
    sum.x += positions[i].x;
    sum.y += positions[i].y;
    ++have;
  }
  if (have == static_cast<int>(n)) return 0;
  // The area is sized for all n cards, placed or not.
  const Area a = areaFor(view, static_cast<int>(n));
  Random rnd(seed);
  int count = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (placed[i]) continue;
    if (have == 0) {
      // With nothing placed, cards are ring-placed and clamped around the area centre, as in
      // arrange.
      positions[i] = ringSpot(positions, placed, a, a.centre, rnd);
    } else {
      // Around the placed cards, unclamped, reaching further out with every failed try.
      const Point c{sum.x / have, sum.y / have};
      for (int t = 0; t < kPlacementTries; ++t) {
        const Point u = rnd.direction();
        // Each failed try adds a quarter spacing to the radius. If all 96 tries fail, the last one
        // is kept.
        const double r = a.ring * (0.45 + 0.85 * rnd.next()) + t * kSpacing / 4;
        positions[i] = {c.x + r * u.x, c.y + r * u.y};
        if (freeSpot(positions, placed, positions[i])) break;
      }
    }
    // Marking the card placed makes later missing cards keep their distance from it.
    placed[i] = true;
    ++count;
  }
  // Returns how many cards were given positions.
  return count;
}

}  // namespace vellam::relgraph
