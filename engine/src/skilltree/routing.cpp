/*
 * Turns each valid edge of a TreeModel into an orthogonal polyline and stores it in a RouteCache
 * under its edge key. routeAll first builds one Plan per edge from edgeAnchors. It then runs three
 * passes over the plans: assignLanes spreads edges that share a side, applyFanEntries redirects
 * card children of a multi-card source to one entry side, and applyBuses gives card groups a
 * shared trunk coordinate. routePlans then routes the longest edges first, trying the spoke fan,
 * then the bus, then bestCandidate. bestCandidate offers a bounded set of Candidates to a Chooser,
 * which keeps the lowest Score. When scoring is on, RoutedSegments collects each chosen route so
 * later edges are charged for obstacles, overlap and crossings.
 */
#include "skilltree/routing.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <span>

#include "skilltree/textkeys.hpp"

namespace vellam::skilltree {

// The key depends on direction, so a->b and b->a are separate cache entries.
std::string edgeKey(const TreeModel& t, int from, int to) { return t.node(from).id + "->" + t.node(to).id; }

Side sideFacing(const TreeModel& t, Point centre, int q, int n) {
  const Point pq = t.pos(q);
  const Point pn = t.pos(n);
  const double dx = pn.x - pq.x;
  const double dy = pn.y - pq.y;
  switch (t.layout()) {
    case LayoutKind::Classic:
      // Classic prefers vertical sides: vertical wins whenever |dy| >= 0.55|dx|. For example,
      // dx=100 and dy=60 gives Bottom, because 60 >= 55. Horizontal applies the same rule with the
      // axes swapped.
      if (std::fabs(dy) >= 0.55 * std::fabs(dx)) return dy >= 0 ? Side::Bottom : Side::Top;
      return dx >= 0 ? Side::Right : Side::Left;
    case LayoutKind::Horizontal:
      if (std::fabs(dx) >= 0.55 * std::fabs(dy)) return dx >= 0 ? Side::Right : Side::Left;
      return dy >= 0 ? Side::Bottom : Side::Top;
    case LayoutKind::Hub: {
      // The direction is measured from the centre toward whichever of the pair is the endpoint (n
      // if n is one, else q). Radial distances then decide with a 14-unit dead band: n more than
      // 14 nearer the centre gives the inward side, more than 14 farther gives the outward side.
      // Inside the band, the sign of the q->n offset projected onto the direction vector decides.
      const Dir dir = directionFrom(centre, t.isEndpoint(n) ? pn : pq);
      const double dq = distance(pq, centre);
      const double dn = distance(pn, centre);
      if (dn < dq - 14) return inwardSide(dir);
      if (dn > dq + 14) return outwardSide(dir);
      const Point v = dirVector(dir);
      return dx * v.x + dy * v.y <= 0 ? inwardSide(dir) : outwardSide(dir);
    }
  }
  // Reached only if layout() returns a value outside the three handled kinds.
  return Side::None;
}

Anchors edgeAnchors(const TreeModel& t, Point centre, int from, int to) {
  const Point pf = t.pos(from);
  const Point pt = t.pos(to);
  const bool fe = t.isEndpoint(from);
  const bool te = t.isEndpoint(to);
  // Endpoints have no sides: they anchor at their own position with Side::None, while cards anchor
  // at the sidePoint of the chosen side.
  if (fe && te) return {pf, Side::None, pt, Side::None};
  if (!fe && te) {
    // A line from the hub centre to a spoke leaves by the outward side of the spoke's stored
    // hubSpoke direction. Without a stored direction, it uses the direction from the centre's
    // position to the spoke.
    if (from == t.hubCentre() && t.isSpoke(to)) {
      const Dir d = t.node(to).hubSpoke.value_or(directionFrom(pf, pt));
      const Side s = outwardSide(d);
      return {sidePoint(pf, s), s, pt, Side::None};
    }
    const Side s = sideFacing(t, centre, from, to);
    return {sidePoint(pf, s), s, pt, Side::None};
  }
  // Here from is an endpoint and to is a card, so only the target gets a side, chosen as the side
  // of to that faces from.
  if (fe) {
    const Side s = sideFacing(t, centre, to, from);
    return {pf, Side::None, sidePoint(pt, s), s};
  }
  const Side a = sideFacing(t, centre, from, to);
  const Side b = sideFacing(t, centre, to, from);
  return {sidePoint(pf, a), a, sidePoint(pt, b), b};
}

namespace {

// Only adjacent duplicate points are removed. Collinear consecutive segments are kept, so their
// joint still counts as a bend in scoreRoute.
void normalise(Route& r) {
  r.erase(std::unique(r.begin(), r.end()), r.end());
}

// The first segment must be axis-aligned and move in the side's outward direction. Top means
// decreasing y, so y grows downward. Side::None accepts any direction.
bool leaves(Side side, Point a, Point b) {
  switch (side) {
    case Side::Top: return a.x == b.x && b.y < a.y;
    case Side::Bottom: return a.x == b.x && b.y > a.y;
    case Side::Left: return a.y == b.y && b.x < a.x;
    case Side::Right: return a.y == b.y && b.x > a.x;
    case Side::None: return true;
  }
  return true;
}

// The last segment must arrive moving into the side. For example, Top requires coming from above
// (a.y < b.y) on the same x.
bool enters(Side side, Point a, Point b) {
  switch (side) {
    case Side::Top: return a.x == b.x && a.y < b.y;
    case Side::Bottom: return a.x == b.x && a.y > b.y;
    case Side::Left: return a.y == b.y && a.x < b.x;
    case Side::Right: return a.y == b.y && a.x > b.x;
    case Side::None: return true;
  }
  return true;
}

// Gives an offset perpendicular to the side's normal: for Top and Bottom the lane shift is along
// x, for Left and Right along y.
Point across(Side side, double amount) {
  if (side == Side::Top || side == Side::Bottom) return {amount, 0};
  if (side == Side::Left || side == Side::Right) return {0, amount};
  return {0, 0};
}

Point plus(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }

}  // namespace

namespace {

// Validity of a route without repeated consecutive points (no copy: candidates are many).
bool normalisedRouteValid(std::span<const Point> r, Point e, Side ss, Side es) {
  // Only the last point is compared with e; the first point is taken as given. Coordinates are
  // compared with exact double equality.
  if (r.size() < 2 || r.back() != e) return false;
  // Every segment must be horizontal or vertical. A diagonal step anywhere rejects the whole
  // route.
  for (std::size_t i = 1; i < r.size(); ++i)
    if (r[i - 1].x != r[i].x && r[i - 1].y != r[i].y) return false;
  return leaves(ss, r[0], r[1]) && enters(es, r[r.size() - 2], r.back());
}

}  // namespace

bool routeValid(const Route& raw, Point e, Side ss, Side es) {
  // The copy lets the caller's route stay as it was while duplicates are removed.
  Route r = raw;
  normalise(r);
  return normalisedRouteValid(r, e, ss, es);
}

// Zero-length steps are skipped by the a != b tests. Adding 0.0 turns -0.0 into +0.0, so the key
// stored for a line is always the positive zero.
void RoutedSegments::add(const Route& r) {
  for (std::size_t i = 1; i < r.size(); ++i) {
    const Point a = r[i - 1];
    const Point b = r[i];
    if (a.y == b.y && a.x != b.x) horizontalByY_[a.y + 0.0].push_back({std::min(a.x, b.x), std::max(a.x, b.x)});
    else if (a.x == b.x && a.y != b.y) verticalByX_[a.x + 0.0].push_back({std::min(a.y, b.y), std::max(a.y, b.y)});
  }
}

// Sums the length shared with already-routed spans on the same line. For example, a segment x
// 0..100 against spans 50..150 and 80..90 gives 50+10=60; spans that overlap each other are each
// counted. A zero-length segment (a==b) is treated as horizontal.
double RoutedSegments::overlap(Point a, Point b) const {
  const bool horizontal = a.y == b.y;
  const auto& byLine = horizontal ? horizontalByY_ : verticalByX_;
  const auto it = byLine.find((horizontal ? a.y : a.x) + 0.0);
  if (it == byLine.end()) return 0;
  const double lo = horizontal ? std::min(a.x, b.x) : std::min(a.y, b.y);
  const double hi = horizontal ? std::max(a.x, b.x) : std::max(a.y, b.y);
  double total = 0;
  for (const Span& s : it->second) total += std::max(0.0, std::min(hi, s.hi) - std::max(lo, s.lo));
  return total;
}

// Counts perpendicular routed spans that lie strictly inside the segment's range and strictly
// straddle its coordinate. Touching at an end or meeting at a corner does not count.
// upper_bound(lo) skips a line exactly at lo, and the loop stops before hi.
int RoutedSegments::crossings(Point a, Point b) const {
  const bool horizontal = a.y == b.y;
  const auto& other = horizontal ? verticalByX_ : horizontalByY_;
  const double lo = horizontal ? std::min(a.x, b.x) : std::min(a.y, b.y);
  const double hi = horizontal ? std::max(a.x, b.x) : std::max(a.y, b.y);
  const double at = horizontal ? a.y : a.x;
  int count = 0;
  for (auto it = other.upper_bound(lo); it != other.end() && it->first < hi; ++it)
    for (const Span& s : it->second)
      if (s.lo < at && at < s.hi) ++count;
  return count;
}

// The point is indexed under both its row and its column, so obstaclesOn can look it up from
// either a horizontal or a vertical segment.
void RoutedSegments::addObstacle(Point p) {
  obstacleXsByY_[p.y + 0.0].push_back(p.x);
  obstacleYsByX_[p.x + 0.0].push_back(p.y);
}

// Counts obstacles on the closed segment (ends included), except points equal to the current
// edge's own ends given to setOwnEnds.
int RoutedSegments::obstaclesOn(Point a, Point b) const {
  const bool horizontal = a.y == b.y;
  const auto& byLine = horizontal ? obstacleXsByY_ : obstacleYsByX_;
  const auto it = byLine.find((horizontal ? a.y : a.x) + 0.0);
  if (it == byLine.end()) return 0;
  const double lo = horizontal ? std::min(a.x, b.x) : std::min(a.y, b.y);
  const double hi = horizontal ? std::max(a.x, b.x) : std::max(a.y, b.y);
  int count = 0;
  for (const double v : it->second) {
    const Point p = horizontal ? Point{v, a.y} : Point{a.x, v};
    if (v >= lo && v <= hi && p != ownA_ && p != ownB_) ++count;
  }
  return count;
}

namespace {

// A line through a foreign endpoint reads as joined to it, so that weighs most.
struct Score {
  // The defaulted <=> compares members in declaration order. So one extra obstacle outweighs any
  // difference in overlap, crossings, bends or length, and length only breaks ties.
  int obstacles = 0;
  double overlap = 0;
  int crossings = 0;
  int bends = 0;
  double length = 0;
  auto operator<=>(const Score&) const = default;
};

Score scoreRoute(std::span<const Point> r, const RoutedSegments* routed) {
  Score s;
  // bends is the point count minus two: a straight two-point route has 0. A collinear interior
  // point still adds one.
  s.bends = static_cast<int>(r.size()) - 2;
  for (std::size_t i = 1; i < r.size(); ++i) {
    s.length += std::fabs(r[i].x - r[i - 1].x) + std::fabs(r[i].y - r[i - 1].y);
    // With no routed set, only bends and length vary between candidates.
    if (routed) {
      s.obstacles += routed->obstaclesOn(r[i - 1], r[i]);
      s.overlap += routed->overlap(r[i - 1], r[i]);
      s.crossings += routed->crossings(r[i - 1], r[i]);
    }
  }
  return s;
}

// A candidate route held in place: a route is scored for every candidate of every line, so
// candidates never touch the heap, and copies move only the points in use (whole-object copies
// become library calls in WebAssembly). Only the chosen one becomes a Route.
class Candidate {
 public:
  Candidate(std::initializer_list<Point> points) { append(points); }
  // Joins prefix and rest. append drops a repeated point at the seam, so {s, sOut} followed by
  // {sOut, …} keeps one sOut.
  Candidate(const Candidate& prefix, std::initializer_list<Point> rest) {
    append(prefix.points());
    append(rest);
  }
  Candidate(const Candidate& other) { append(other.points()); }
  Candidate& operator=(const Candidate& other) {
    n_ = 0;
    append(other.points());
    return *this;
  }

  // Requires at least one point. Every construction here passes a non-empty list.
  Point back() const { return points_[n_ - 1]; }
  std::span<const Point> points() const { return {points_, n_}; }
  Route route() const { return Route(points_, points_ + n_); }

 private:
  // Repeated consecutive points are dropped as they arrive (the route's normal form).
  template <typename Points>
  void append(const Points& points) {
    for (const Point& p : points)
      if (n_ == 0 || points_[n_ - 1] != p) points_[n_++] = p;
  }
  // The longest candidate: three points of prefix and three to the end. Left uninitialised
  // (a union member) because only the first n_ are ever read.
  union {
    Point points_[6];
  };
  std::size_t n_ = 0;
};

// Keeps the best valid candidate offered. Invalid ones are dropped before scoring. A candidate
// replaces the best only if its Score is strictly lower, or equal with a strictly earlier key by
// collateKeys. So on identical scores and keys the first one offered stays.
class Chooser {
 public:
  Chooser(Point e, Side ss, Side es, const RoutedSegments* routed) : e_(e), ss_(ss), es_(es), routed_(routed) {}

  void offer(const Candidate& r) {
    if (!normalisedRouteValid(r.points(), e_, ss_, es_)) return;
    const Score s = scoreRoute(r.points(), routed_);
    if (best_) {
      if (s > score_) return;
      if (s == score_) {
        // The best route's key is computed only when the first tie happens. It is kept until a
        // strictly better score replaces the best and clears it.
        if (bestKey_.empty()) bestKey_ = routeKey(best_->points());
        std::string key = routeKey(r.points());
        if (collateKeys(key, bestKey_) >= 0) return;
        bestKey_ = std::move(key);
        score_ = s;
        best_ = r;
        return;
      }
    }
    score_ = s;
    best_ = r;
    bestKey_.clear();
  }

  std::optional<Route> take() const {
    // The chosen candidate is copied out into a heap-backed Route only here.
    if (!best_) return std::nullopt;
    return best_->route();
  }

 private:
  Point e_;
  Side ss_, es_;
  const RoutedSegments* routed_;
  std::optional<Candidate> best_;
  Score score_;
  std::string bestKey_;
};

// Builds candidate coordinates for the middle leg along one axis. These are the midpoint, both
// ends, the ends shifted by the lane offsets p (start) and g (end), and seven grid steps around
// the midpoint. All are snapped and deduplicated in first-seen order. For example, with a=0, b=100
// and p=g=0, the second 0 and 100 are dropped, leaving at most 10 values.
std::vector<double> levels(double a, double b, double p, double g) {
  const double mid = (a + b) / 2;
  std::vector<double> out;
  auto push = [&](double v) {
    v = snap(v);
    if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
  };
  push(mid);
  push(a);
  push(b);
  push(a + p);
  push(b + g);
  for (int k = -3; k <= 3; ++k) push(mid + k * kGrid);
  return out;
}

// The elbow from a to b, after `prefix` (which ends at a).
Candidate elbow(const Candidate& prefix, Point a, Point b) {
  // Ends already aligned on an axis: a single straight segment.
  if (a.x == b.x || a.y == b.y) return {prefix, {b}};
  // Wider than tall gives a vertical middle leg at the snapped mid x; otherwise a horizontal leg
  // at the snapped mid y. After snapping, the leg may sit slightly off the exact middle.
  if (std::fabs(b.x - a.x) >= std::fabs(b.y - a.y)) {
    const double mx = snap((a.x + b.x) / 2);
    return {prefix, {{mx, a.y}, {mx, b.y}, b}};
  }
  const double my = snap((a.y + b.y) / 2);
  return {prefix, {{a.x, my}, {b.x, my}, b}};
}

// From the prefix end b, offers a straight line, two single-corner L shapes, and one three-segment
// Z for each level (via row y or column x). That is 3 + ys.size() + xs.size() offers per prefix.
// Diagonal ones are rejected inside offer.
void offerFrom(Chooser& c, const Candidate& prefix, Point e, const std::vector<double>& xs,
               const std::vector<double>& ys) {
  const Point b = prefix.back();
  c.offer({prefix, {e}});
  c.offer({prefix, {{b.x, e.y}, e}});
  c.offer({prefix, {{e.x, b.y}, e}});
  for (double y : ys) c.offer({prefix, {{b.x, y}, {e.x, y}, e}});
  for (double x : xs) c.offer({prefix, {{x, b.y}, {x, e.y}, e}});
}

}  // namespace

std::optional<Route> bestCandidate(Point s, Side ss, Point e, Side es, double p, double g,
                                   const RoutedSegments* routed) {
  Chooser c(e, ss, es, routed);
  const auto xs = levels(s.x, e.x, p, g);
  const auto ys = levels(s.y, e.y, p, g);
  // Candidate families, in order: straight from s; then from a stub one grid step out along ss, so
  // the line leaves its card perpendicular; then, with a start lane, from that stub shifted
  // sideways by p.
  offerFrom(c, {s}, e, xs, ys);
  const Point step = sideVector(ss);
  const Point sOut{s.x + step.x * kGrid, s.y + step.y * kGrid};
  if (ss != Side::None) {
    offerFrom(c, {s, sOut}, e, xs, ys);
    if (p != 0) offerFrom(c, {s, sOut, plus(sOut, across(ss, p))}, e, xs, ys);
  }
  if (es != Side::None && g != 0) {
    const Point u = plus(e, across(es, g));
    c.offer({s, {u.x, s.y}, u, e});
    c.offer({s, {s.x, u.y}, u, e});
    c.offer({s, {s.x, e.y}, u, e});
    c.offer({s, {e.x, s.y}, u, e});
  }
  // The plain elbows are offered last. They only win on Score or key order, not by being the last
  // offered.
  if (ss != Side::None) c.offer(elbow({s, sOut}, sOut, e));
  c.offer(elbow({s}, s, e));
  return c.take();
}

namespace {

// Routing state for one edge. a starts from edgeAnchors and may be rewritten by fan entries. p and
// g are the start and end lane offsets, and bus is meaningful only when hasBus is set. Aggregate
// initialisation with {edge, anchors} leaves the rest at these defaults.
struct Plan {
  ValidEdge edge;
  Anchors a;
  double p = 0;
  double g = 0;
  bool hasBus = false;
  double bus = 0;
};

bool spokeFanApplies(const TreeModel& t, int from) {
  // Applies only to a hub tree with a centre, where from is an endpoint with at least two outgoing
  // edges.
  return t.isHub() && t.hubCentre() >= 0 && t.isEndpoint(from) && t.out(from).size() >= 2;
}

std::optional<Route> spokeFanRoute(const TreeModel& t, Point centre, const Plan& pl) {
  const Point s = pl.a.s;
  const Point e = pl.a.e;
  const Dir d = directionFrom(centre, t.pos(pl.edge.from));
  // If the source lies left or right of the centre, the line goes vertically first to e.y and then
  // horizontally. Otherwise it goes horizontally first.
  const Point bend = (d == Dir::Left || d == Dir::Right) ? Point{s.x, e.y} : Point{e.x, s.y};
  Route r{s, bend, e};
  // Within 0.5 on either axis the bend collapses to a straight line. If the pair is near-aligned
  // but not exactly aligned, validation then fails and nullopt sends the caller to the next rule.
  if (std::fabs(s.x - e.x) <= 0.5 || std::fabs(s.y - e.y) <= 0.5) r = {s, e};
  if (!routeValid(r, e, pl.a.ss, pl.a.es)) return std::nullopt;
  normalise(r);
  return r;
}

// The trunk coordinate b is a row for Top or Bottom entries and a column for Left or Right
// entries. The straight, two-segment and three-segment tries are checked in that order, and the
// first valid one is returned without scoring.
std::optional<Route> busRoute(const Plan& pl) {
  const Point s = pl.a.s;
  const Point e = pl.a.e;
  const double b = pl.bus;
  std::vector<Route> tries;
  if (pl.a.es == Side::Top || pl.a.es == Side::Bottom) {
    if (s.x == e.x) tries.push_back({s, e});
    tries.push_back({s, {s.x, b}, e});
    tries.push_back({s, {s.x, b}, {e.x, b}, e});
  } else {
    if (s.y == e.y) tries.push_back({s, e});
    tries.push_back({s, {b, s.y}, e});
    tries.push_back({s, {b, s.y}, {b, e.y}, e});
  }
  for (auto& r : tries) {
    normalise(r);
    if (routeValid(r, e, pl.a.ss, pl.a.es)) return r;
  }
  return std::nullopt;
}

// Orders by x, with y only breaking near ties. For example, (10,500) gives 10.5 and sorts before
// (11,0), which gives 11.
double sortKey(Point p) { return p.x + p.y * 0.001; }

// Groups plans with the same key and side, sorts each group by target position, and spreads them
// 34 units apart centred on zero. Three members get -34, 0 and 34; two get -17 and 17; a single
// plan keeps 0. The first pass groups by source and start side into p. The second groups by card
// target and end side into g; there every member has the same target, so the plan order is kept.
void assignLanes(const TreeModel& t, std::vector<Plan>& plans) {
  auto spread = [&](auto keyOf, auto sideOf, auto apply) {
    std::vector<std::size_t> order(plans.size());
    std::iota(order.begin(), order.end(), 0);
    std::vector<char> done(plans.size(), 0);
    for (std::size_t i = 0; i < plans.size(); ++i) {
      if (done[i] || sideOf(plans[i]) == Side::None) continue;
      std::vector<std::size_t> group;
      for (std::size_t j = i; j < plans.size(); ++j)
        if (!done[j] && keyOf(plans[j]) == keyOf(plans[i]) && sideOf(plans[j]) == sideOf(plans[i])) {
          group.push_back(j);
          done[j] = 1;
        }
      std::stable_sort(group.begin(), group.end(), [&](std::size_t a, std::size_t b) {
        return sortKey(t.pos(plans[a].edge.to)) < sortKey(t.pos(plans[b].edge.to));
      });
      const double n = static_cast<double>(group.size());
      if (group.size() < 2) continue;
      for (std::size_t k = 0; k < group.size(); ++k) apply(plans[group[k]], (static_cast<double>(k) - (n - 1) / 2) * 34);
    }
  };
  spread([](const Plan& p) { return p.edge.from; }, [](const Plan& p) { return p.a.ss; },
         [](Plan& p, double v) { p.p = v; });
  spread([](const Plan& p) { return p.edge.to; },
         [&](const Plan& p) { return t.isCard(p.edge.to) ? p.a.es : Side::None; },
         [](Plan& p, double v) { p.g = v; });
}

void applyFanEntries(const TreeModel& t, Point centre, std::vector<Plan>& plans) {
  // Counts, per source, how many of its edges go to cards. Sources with at least two card children
  // get one shared entry side for all of them. This runs after assignLanes, so g was computed from
  // the original end side.
  std::vector<int> cardChildren(static_cast<std::size_t>(t.size()), 0);
  for (const auto& p : plans)
    if (t.isCard(p.edge.to)) ++cardChildren[static_cast<std::size_t>(p.edge.from)];
  for (auto& p : plans) {
    if (!t.isCard(p.edge.to) || cardChildren[static_cast<std::size_t>(p.edge.from)] < 2) continue;
    p.a.es = t.entrySide(centre, p.edge.from);
    p.a.e = sidePoint(t.pos(p.edge.to), p.a.es);
  }
}

// The first pass groups card-target plans by source, the second by the target's parent (a negative
// parent is skipped). Within a group, members must share an end side. The bus is the outermost end
// coordinate along the entry axis, pushed 40 further out and snapped. For example, Bottom ends at
// y=200 and y=260 give snap(300). The second pass can overwrite a bus set by the first.
void applyBuses(const TreeModel& t, Point centre, std::vector<Plan>& plans) {
  auto gather = [&](auto groupOf) {
    std::vector<std::size_t> idx;
    for (std::size_t i = 0; i < plans.size(); ++i)
      if (t.isCard(plans[i].edge.to) && groupOf(plans[i]) >= 0) idx.push_back(i);
    std::vector<char> done(plans.size(), 0);
    for (std::size_t i : idx) {
      if (done[i]) continue;
      const int key = groupOf(plans[i]);
      const Side side = t.isHub() ? plans[i].a.es : t.entrySide(centre, plans[i].edge.from);
      std::vector<std::size_t> members;
      for (std::size_t j : idx)
        if (!done[j] && groupOf(plans[j]) == key && plans[j].a.es == side) members.push_back(j);
      // In non-hub trees a group forms only when the seed plan's end side already equals its
      // source's entry side. Otherwise nothing is marked done, so a later plan that matches can
      // seed the group.
      if (!t.isHub() && plans[i].a.es != side) continue;
      for (std::size_t j : members) done[j] = 1;
      if (members.size() < 2) continue;
      double bus = 0;
      bool first = true;
      for (std::size_t j : members) {
        const Point e = plans[j].a.e;
        const double v = (side == Side::Top || side == Side::Bottom) ? e.y : e.x;
        const bool larger = side == Side::Bottom || side == Side::Right;
        if (first || (larger ? v > bus : v < bus)) bus = v;
        first = false;
      }
      switch (side) {
        case Side::Bottom: bus = snap(bus + 40); break;
        case Side::Top: bus = snap(bus - 40); break;
        case Side::Left: bus = snap(bus - 40); break;
        case Side::Right: bus = snap(bus + 40); break;
        // With no side, the members stay marked done but get no bus.
        case Side::None: continue;
      }
      for (std::size_t j : members) {
        plans[j].hasBus = true;
        plans[j].bus = bus;
      }
    }
  };
  gather([](const Plan& p) { return p.edge.from; });
  gather([&](const Plan& p) { return t.parentOf(p.edge.to); });
}

void routePlans(const TreeModel& t, Point centre, std::vector<Plan>& plans, bool scoreRouted, RouteCache& cache) {
  std::vector<std::size_t> order(plans.size());
  std::iota(order.begin(), order.end(), 0);
  std::vector<double> length(plans.size());
  for (std::size_t i = 0; i < plans.size(); ++i)
    length[i] = distance(t.pos(plans[i].edge.from), t.pos(plans[i].edge.to));
  // Longest straight-line edges are routed first; the stable sort keeps plan order on ties. Longer
  // lines claim space, and shorter ones are then scored around them.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return length[a] > length[b]; });

  RoutedSegments routed;
  if (scoreRouted)
    for (int n = 0; n < t.size(); ++n)
      if (t.placedEndpoint(n)) routed.addObstacle(t.pos(n));
  for (std::size_t i : order) {
    const Plan& pl = plans[i];
    routed.setOwnEnds(t.pos(pl.edge.from), t.pos(pl.edge.to));
    std::optional<Route> r;
    if (spokeFanApplies(t, pl.edge.from)) r = spokeFanRoute(t, centre, pl);
    if (!r && pl.hasBus) r = busRoute(pl);
    if (!r) r = bestCandidate(pl.a.s, pl.a.ss, pl.a.e, pl.a.es, pl.p, pl.g, scoreRouted ? &routed : nullptr);
    const std::string key = edgeKey(t, pl.edge.from, pl.edge.to);
    // With no valid route, any old entry is removed, so routeFor falls back to the live rule for
    // that edge.
    if (!r) {
      cache.erase(key);
      continue;
    }
    // Only the chosen routes are added, so each later edge is scored against all earlier choices.
    if (scoreRouted) routed.add(*r);
    cache[key] = std::move(*r);
  }
}

std::vector<Plan> planEdges(const TreeModel& t, Point centre, const std::vector<ValidEdge>& edges) {
  std::vector<Plan> plans;
  plans.reserve(edges.size());
  // Lanes and buses start unset here; the later passes fill them in.
  for (const auto& ve : edges) plans.push_back({ve, edgeAnchors(t, centre, ve.from, ve.to)});
  return plans;
}

}  // namespace

RouteCache routeAll(const TreeModel& t) {
  const Point centre = t.centre();
  auto plans = planEdges(t, centre, t.validEdges());
  assignLanes(t, plans);
  applyFanEntries(t, centre, plans);
  applyBuses(t, centre, plans);
  RouteCache cache;
  // Routes are scored against already-routed lines only in non-hub trees.
  routePlans(t, centre, plans, !t.isHub(), cache);
  return cache;
}

// Skips assignLanes, so p and g stay zero. Fan and bus grouping see only the given edges, and
// cache entries for other edges are left untouched.
void routeSubset(const TreeModel& t, const std::vector<ValidEdge>& edges, RouteCache& cache) {
  const Point centre = t.centre();
  auto plans = planEdges(t, centre, edges);
  applyFanEntries(t, centre, plans);
  applyBuses(t, centre, plans);
  routePlans(t, centre, plans, false, cache);
}

Route routeEdgeLive(const TreeModel& t, int from, int to) {
  const Point centre = t.centre();
  Plan pl{{-1, from, to}, edgeAnchors(t, centre, from, to)};
  // Repeats the fan-entry rule for a single edge by counting card children among t.out(from).
  // There are no lanes, buses or scoring. The edge index -1 marks the edge as unindexed.
  if (t.isCard(to)) {
    int cards = 0;
    for (int c : t.out(from)) cards += t.isCard(c) ? 1 : 0;
    if (cards >= 2) {
      pl.a.es = t.entrySide(centre, from);
      pl.a.e = sidePoint(t.pos(to), pl.a.es);
    }
  }
  if (spokeFanApplies(t, from))
    if (auto r = spokeFanRoute(t, centre, pl)) return *r;
  if (auto r = bestCandidate(pl.a.s, pl.a.ss, pl.a.e, pl.a.es, 0, 0, nullptr)) return *r;
  // Last resort: a two-point line between the anchors, which may be diagonal.
  return {pl.a.s, pl.a.e};
}

Route routeFor(const TreeModel& t, const RouteCache& cache, int from, int to) {
  // Cached routes win; an edge without an entry is routed live on every call.
  const auto it = cache.find(edgeKey(t, from, to));
  if (it != cache.end()) return it->second;
  return routeEdgeLive(t, from, to);
}

}  // namespace vellam::skilltree
