// The page's view of the arrangement kernel. Positions go out as fresh Float64Arrays of
// x, y per card; a seed is any non-negative integer below 2^53.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cmath>

#include "common/guard.hpp"
#include "relgraph/arrange.hpp"

using emscripten::val;
using namespace vellam::relgraph;

namespace {

// Seeds that are NaN, infinite, negative, or at least 2^53 become 0. Any other seed is truncated,
// so 12.7 becomes 12.
std::uint64_t seedOf(double seed) {
  return std::isfinite(seed) && seed >= 0 && seed < 9007199254740992.0 ? static_cast<std::uint64_t>(seed) : 0;
}

// A null or undefined list reads as empty, so it means no links or no positions.
std::vector<double> numbers(const val& list) {
  if (list.isNull() || list.isUndefined()) return {};
  return emscripten::convertJSArrayToNumberVector<double>(list);
}

// Flattens the points to x0, y0, x1, y1, …. Constructing a Float64Array from the typed view copies
// the data, so the result outlives the local `flat`.
val f64(const std::vector<Point>& points) {
  std::vector<double> flat;
  flat.reserve(points.size() * 2);
  for (const Point& p : points) {
    flat.push_back(p.x);
    flat.push_back(p.y);
  }
  return val::global("Float64Array").new_(emscripten::typed_memory_view(flat.size(), flat.data()));
}

val arrangeCards(int cards, val links, double width, double height, double scale, double seed) {
  return vellam::common::guarded([&] {
    const std::vector<double> raw = numbers(links);
    std::vector<std::pair<int, int>> pairs;
    // Values are read in pairs, and an odd trailing value is dropped. A pair is kept only when
    // both values are in [0, 2^31 − 1), so NaN and negatives are skipped before the cast to int,
    // which truncates (3.9 becomes 3).
    for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
      const double s = raw[i];
      const double t = raw[i + 1];
      if (s >= 0 && t >= 0 && s < 2147483647.0 && t < 2147483647.0) pairs.emplace_back(static_cast<int>(s), static_cast<int>(t));
    }
    return f64(arrange(cards, pairs, Viewport{width, height, scale}, seedOf(seed)).positions);
  }, val::global("Float64Array").new_(0));
}

val placeMissingCards(val positions, double width, double height, double scale, double seed) {
  return vellam::common::guarded([&] {
    const std::vector<double> raw = numbers(positions);
    std::vector<Point> points;
    // Non-finite values pass through unchanged, and those are the cards that placeMissing fills
    // in. An odd trailing value is dropped.
    for (std::size_t i = 0; i + 1 < raw.size(); i += 2) points.push_back({raw[i], raw[i + 1]});
    placeMissing(points, Viewport{width, height, scale}, seedOf(seed));
    return f64(points);
  }, val::global("Float64Array").new_(0));
}

}  // namespace

// The page sees `arrange`, `placeMissing` and the `spacing` constant under these names.
EMSCRIPTEN_BINDINGS(vellam_relgraph) {
  emscripten::function("arrange", &arrangeCards);
  emscripten::function("placeMissing", &placeMissingCards);
  emscripten::constant("spacing", kSpacing);
}
