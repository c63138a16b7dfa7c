/*
 * Computes where new cards and endpoints go, and moves endpoints after edits. The layout decides
 * the growth direction: classic trees grow upwards, horizontal trees rightwards, and hub trees
 * outward from the centre. childOffset gives the ideal spot for a new child, childPosition
 * searches the grid from that spot for room, and stubPosition places an endpoint extending
 * another. placeSpokes and recentreEndpoints write positions. The first sets hub spokes 200 units
 * out. The second puts free endpoints between their anchor and far node, working on a given
 * position list or on the model.
 */
#include "skilltree/placement.hpp"

#include <algorithm>
#include <cmath>

namespace vellam::skilltree {

Point childOffset(const TreeModel& t, int p) {
  std::vector<int> below;
  if (t.isCard(p)) {
    below = t.childCards(p);
  } else {
    for (int c : t.out(p))
      if (t.isCard(c)) below.push_back(c);
  }
  // k existing children push the new one along the fan. In a classic tree, a parent at (0,0) with
  // two children gives dx = 200 and dy equal to the first child's row offset. With no children the
  // result is (0,-80). Hub trees fan by k*100 on top of the first child's offset.
  const double k = static_cast<double>(below.size());
  const Point pp = t.pos(p);
  const bool hasF = !below.empty();
  const Point f = hasF ? t.pos(below.front()) : pp;
  double dx = 0, dy = 0;
  switch (t.layout()) {
    case LayoutKind::Horizontal:
      dx = hasF ? f.x - pp.x : 80;
      dy = k * 120 / 2;
      break;
    case LayoutKind::Hub: {
      const Dir d = directionFrom(t.centre(), pp);
      const double fan = k * 200 / 2;
      if (d == Dir::Left || d == Dir::Right) {
        dx = d == Dir::Left ? -80 : 80;
        dy = (hasF ? f.y - pp.y : 0) + fan;
      } else {
        dx = (hasF ? f.x - pp.x : 0) + fan;
        dy = d == Dir::Up ? -80 : 80;
      }
      break;
    }
    case LayoutKind::Classic:
      dx = k * 200 / 2;
      dy = hasF ? f.y - pp.y : -80;
      break;
  }
  return snap(Point{pp.x + dx, pp.y + dy});
}

namespace {

// A card at q would not overlap another card's box nor hide an endpoint (its hit disc).
bool freeForCard(const TreeModel& t, Point q) {
  // Cards block when their boxes would overlap, meaning centres closer than a full card width and
  // height. A card at (0,0) blocks q = (120,40) but not (160,0). Endpoints block within half a
  // card plus their hit radius.
  for (int i = 0; i < t.size(); ++i) {
    if (!t.placed(i)) continue;
    const Point pi = t.pos(i);
    const double dx = std::fabs(pi.x - q.x), dy = std::fabs(pi.y - q.y);
    if (t.isCard(i) ? (dx < kCardW && dy < kCardH)
                    : (dx <= kCardHalfW + kEndpointHit && dy <= kCardHalfH + kEndpointHit))
      return false;
  }
  return true;
}

}  // namespace

Point childPosition(const TreeModel& t, int p) {
  const Point q0 = childOffset(t, p);
  // The node p itself does not count. Another card exactly at q0 ends the search, so the caller
  // finds that card instead of adding one.
  for (int i = 0; i < t.size(); ++i)
    if (i != p && t.placedCard(i) && t.pos(i) == q0) return q0;
  Point grow{0, -1}, across{1, 0};
  switch (t.layout()) {
    case LayoutKind::Horizontal: grow = {1, 0}; across = {0, 1}; break;
    case LayoutKind::Hub: {
      const Dir d = directionFrom(t.centre(), t.pos(p));
      grow = dirVector(d);
      across = (d == Dir::Left || d == Dir::Right) ? Point{0, 1} : Point{1, 0};
      break;
    }
    case LayoutKind::Classic: break;
  }
  // Fewest grid steps first; among equals, the fewest steps along the fan.
  constexpr int kReach = 24;
  // Tries every point up to 24 steps along growth and across, ordered by total steps with
  // growth-only steps first. For total 1, it tries one growth step and then one fan step. If all
  // 625 points are occupied, it falls back to q0.
  for (int total = 0; total <= 2 * kReach; ++total)
    for (int j = std::max(0, total - kReach); j <= std::min(total, kReach); ++j) {
      const int i = total - j;
      const Point q{q0.x + (grow.x * i + across.x * j) * kGrid, q0.y + (grow.y * i + across.y * j) * kGrid};
      if (freeForCard(t, q)) return q;
    }
  return q0;
}

Point stubPosition(const TreeModel& t, int e) {
  // The offsets alternate by link count: k = 0 gives 0, 1 gives -40, 2 gives +40, 3 gives -80 and
  // 4 gives +80. Classic trees ignore them and go 40 straight up.
  const double k = static_cast<double>(t.linked(e).size());
  const double mag = 40 * std::ceil(k / 2);
  const double o = (static_cast<long long>(k) % 2 == 0) ? mag : -mag;
  const Point pe = t.pos(e);
  switch (t.layout()) {
    case LayoutKind::Horizontal: return snap(Point{pe.x + 80, pe.y + o});
    case LayoutKind::Hub: {
      const Dir d = directionFrom(t.centre(), pe);
      const Point v = dirVector(d);
      // across is the unit vector perpendicular to the spoke direction, so the offset spreads
      // stubs sideways.
      const Point across{v.y != 0 ? 1.0 : 0.0, v.x != 0 ? 1.0 : 0.0};
      return snap(Point{pe.x + v.x * kGrid + across.x * o, pe.y + v.y * kGrid + across.y * o});
    }
    case LayoutKind::Classic: return snap(Point{pe.x, pe.y - 40});
  }
  return pe;
}

void placeSpokes(TreeModel& t, bool keepLocked) {
  const int h = t.hubCentre();
  if (h < 0) return;
  const Point c = t.pos(h);
  // Only endpoints linked directly out of the hub centre are handled. Pinned ones always keep
  // their place. A direction, once stored, is reused instead of being recomputed from the current
  // position.
  for (int e : t.out(h)) {
    auto& nd = t.node(e);
    if (!t.isEndpoint(e) || nd.pinned || (keepLocked && nd.layoutLocked)) continue;
    if (!nd.hubSpoke) nd.hubSpoke = dominantDirection(c, t.pos(e));
    const Point v = dirVector(*nd.hubSpoke);
    t.setPos(e, {c.x + v.x * 200, c.y + v.y * 200});
  }
}

void recentreEndpoints(const TreeModel& t, std::vector<Point>& ps, bool full) {
  const bool hub = t.isHub();
  const Point centre = t.centre();
  auto at = [&](int i) { return ps[static_cast<std::size_t>(i)]; };
  for (int x = 0; x < t.size(); ++x) {
    if (!t.placedEndpoint(x)) continue;
    const auto& nd = t.node(x);
    if (!full && (nd.pinned || nd.layoutLocked)) continue;
    // Spokes, endpoints fed by a spoke, and endpoints with fewer than two links or no outgoing
    // line all stay where they are.
    if (t.isSpoke(x)) continue;
    bool fedBySpoke = false;
    for (int i : t.in(x)) fedBySpoke = fedBySpoke || t.isSpoke(i);
    if (fedBySpoke || t.linked(x).size() < 2 || t.out(x).empty()) continue;

    // The anchor is the first card feeding x, or else the first incoming node, or else the first
    // linked node.
    int o = -1;
    for (int i : t.in(x))
      if (o < 0 && t.isCard(i)) o = i;
    if (o < 0 && !t.in(x).empty()) o = t.in(x).front();
    if (o < 0) o = t.linked(x).front();
    const Point po = at(o);

    std::vector<int> far = t.out(x);
    // In hub trees, only far nodes more than 10 units beyond the anchor in its outward direction
    // are considered. If there are none, all outgoing nodes are used.
    if (hub) {
      const Point v = dirVector(directionFrom(centre, po));
      std::vector<int> beyond;
      for (int l : far) {
        const Point pl = at(l);
        if ((pl.x - po.x) * v.x + (pl.y - po.y) * v.y > 10) beyond.push_back(l);
      }
      if (!beyond.empty()) far = beyond;
    }
    // Picks the farthest candidate, with ties keeping the first.
    int best = far.front();
    for (int l : far)
      if (distance(at(l), po) > distance(at(best), po)) best = l;
    const Point pl = at(best);
    // A horizontal tree fans its children up and down: midpoints would put the endpoints of one
    // fan on a single vertical, each line running through the others' endpoints. There the
    // endpoint stands halfway across on its far node's row, and the fan branches from one trunk.
    const double y = t.layout() == LayoutKind::Horizontal ? pl.y : (po.y + pl.y) / 2;
    // Positions are updated in ps as the loop runs, so a later endpoint reads an earlier one's new
    // place. For example, a classic tree with anchor (0,0) and far node (80,-160) gives (40,-80).
    // A horizontal tree with far node (160,120) gives (80,120).
    ps[static_cast<std::size_t>(x)] = snap(Point{(po.x + pl.x) / 2, y});
  }
}

void recentreEndpoints(TreeModel& t, bool full) {
  // Runs on a copy of the model's positions and writes back only the placed endpoints.
  std::vector<Point> ps(static_cast<std::size_t>(t.size()));
  for (int i = 0; i < t.size(); ++i) ps[static_cast<std::size_t>(i)] = t.pos(i);
  recentreEndpoints(t, ps, full);
  for (int i = 0; i < t.size(); ++i)
    if (t.placedEndpoint(i)) t.setPos(i, ps[static_cast<std::size_t>(i)]);
}

}  // namespace vellam::skilltree
