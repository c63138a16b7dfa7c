/*
 * Rounds as Math.round does (floor, then up when the fraction is at least one half) and measures
 * point distances.
 */
#include "common/geometry.hpp"

#include <cmath>

namespace vellam::common {

double jsRound(double v) {
  if (!std::isfinite(v)) return v;
  const double f = std::floor(v);
  return (v - f >= 0.5) ? f + 1 : f;
}

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace vellam::common
