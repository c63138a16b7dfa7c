// Line routing: every edge between placed nodes drawn as an orthogonal polyline.
//
// Anchors pick the card sides; lanes spread edges sharing a side; fan entries and buses gather
// the lines into children; candidates are scored against what is already routed (overlap,
// crossings, bends, length, then the route key in Chinese-locale collation order).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "skilltree/tree.hpp"

namespace vellam::skilltree {

using Route = std::vector<Point>;
// Cached routes keyed "{from}->{to}" (node ids).
using RouteCache = std::unordered_map<std::string, Route>;

struct Anchors {
  Point s;
  Side ss = Side::None;
  Point e;
  Side es = Side::None;
};

std::string edgeKey(const TreeModel& t, int from, int to);

// Side of card q facing node n.
Side sideFacing(const TreeModel& t, Point centre, int q, int n);
// Anchors of the line from -> to, before fan entries.
Anchors edgeAnchors(const TreeModel& t, Point centre, int from, int to);

// Route validity: axis-parallel segments, ending at e, leaving and entering by the sides.
bool routeValid(const Route& r, Point e, Side ss, Side es);

// Segments already routed, indexed by the line they lie on.
class RoutedSegments {
 public:
  void add(const Route& r);
  double overlap(Point a, Point b) const;
  int crossings(Point a, Point b) const;

  // Endpoints a line must not run through unless it starts or ends there (`setOwnEnds`).
  void addObstacle(Point p);
  void setOwnEnds(Point a, Point b) { ownA_ = a; ownB_ = b; }
  int obstaclesOn(Point a, Point b) const;

 private:
  struct Span { double lo, hi; };
  std::map<double, std::vector<Span>> horizontalByY_, verticalByX_;
  std::map<double, std::vector<double>> obstacleXsByY_, obstacleYsByX_;
  Point ownA_, ownB_;
};

// Best candidate from s to e (lane offsets p, g); nullopt when none is valid.
std::optional<Route> bestCandidate(Point s, Side ss, Point e, Side es, double p, double g,
                                   const RoutedSegments* routed);

// Routes every edge of the tree; edges without a valid candidate have no entry.
RouteCache routeAll(const TreeModel& t);

// Routes only `edges` with fan entries and buses among themselves, no lanes and no scoring
// against other routes (hub trees after an edit). Writes into `cache`.
void routeSubset(const TreeModel& t, const std::vector<ValidEdge>& edges, RouteCache& cache);

// The live rule, used while dragging and for edges without a cached route.
Route routeEdgeLive(const TreeModel& t, int from, int to);

// The route to draw: the cached one, else the live rule.
Route routeFor(const TreeModel& t, const RouteCache& cache, int from, int to);

}  // namespace vellam::skilltree
