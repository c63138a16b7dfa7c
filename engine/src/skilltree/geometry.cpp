/*
 * Grid snapping, card-side points and the conversions between sides, directions and their names,
 * all as small pure functions on canvas units where y grows downwards. snap rounds with jsRound.
 * directionFrom adds a rule for points at the centre and then defers to dominantDirection.
 * Side::None, or a value outside the listed enumerators, falls back to the card centre, a zero
 * vector or Side::None.
 */
#include "skilltree/geometry.hpp"

#include <cmath>

namespace vellam::skilltree {

// Adding 0.0 turns a negative zero into +0. For example, snap(-10) is jsRound(-0.25) * 40, which
// is -0, and -0 + 0.0 is +0.
double snap(double v) { return jsRound(v / kGrid) * kGrid + 0.0; }

Point snap(Point p) { return {snap(p.x), snap(p.y)}; }

Point sidePoint(Point c, Side side) {
  switch (side) {
    case Side::Top: return {c.x, c.y - kCardHalfH};
    case Side::Bottom: return {c.x, c.y + kCardHalfH};
    case Side::Left: return {c.x - kCardHalfW, c.y};
    case Side::Right: return {c.x + kCardHalfW, c.y};
    case Side::None: break;
  }
  return c;
}

Point sideVector(Side side) {
  switch (side) {
    case Side::Top: return {0, -1};
    case Side::Bottom: return {0, 1};
    case Side::Left: return {-1, 0};
    case Side::Right: return {1, 0};
    case Side::None: break;
  }
  return {0, 0};
}

Point dirVector(Dir dir) {
  switch (dir) {
    case Dir::Up: return {0, -1};
    case Dir::Down: return {0, 1};
    case Dir::Left: return {-1, 0};
    case Dir::Right: return {1, 0};
  }
  return {0, 0};
}

Dir dominantDirection(Point from, Point to) {
  const double dx = to.x - from.x;
  const double dy = to.y - from.y;
  // Ties go to the horizontal axis: from (0,0) to (40,-40) gives Right, and a zero vector also
  // gives Right.
  if (std::fabs(dx) >= std::fabs(dy)) return dx >= 0 ? Dir::Right : Dir::Left;
  return dy >= 0 ? Dir::Down : Dir::Up;
}

Dir directionFrom(Point centre, Point p) {
  // Without this rule, a point on or next to the centre would read as Right. Such points are fixed
  // to Up.
  if (distance(centre, p) <= 1) return Dir::Up;
  return dominantDirection(centre, p);
}

// Returns the side opposite the direction. A card lying Up from the centre is entered through its
// Bottom. outwardSide below returns the side with the same name instead.
Side inwardSide(Dir dir) {
  switch (dir) {
    case Dir::Up: return Side::Bottom;
    case Dir::Down: return Side::Top;
    case Dir::Left: return Side::Right;
    case Dir::Right: return Side::Left;
  }
  return Side::None;
}

Side outwardSide(Dir dir) {
  switch (dir) {
    case Dir::Up: return Side::Top;
    case Dir::Down: return Side::Bottom;
    case Dir::Left: return Side::Left;
    case Dir::Right: return Side::Right;
  }
  return Side::None;
}

std::string_view dirName(Dir dir) {
  switch (dir) {
    case Dir::Up: return "up";
    case Dir::Down: return "down";
    case Dir::Left: return "left";
    case Dir::Right: return "right";
  }
  return "up";
}

// Matching is case-sensitive. Any other text gives nullopt.
std::optional<Dir> parseDir(std::string_view name) {
  if (name == "up") return Dir::Up;
  if (name == "down") return Dir::Down;
  if (name == "left") return Dir::Left;
  if (name == "right") return Dir::Right;
  return std::nullopt;
}

}  // namespace vellam::skilltree
