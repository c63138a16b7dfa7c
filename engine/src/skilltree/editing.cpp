/*
 * Edits the skill tree model in response to the editor's gestures: adding cards and endpoints,
 * linking a dragged node on release, linking nodes that sit close together, splitting or cutting
 * lines, and deleting or copying selections. Most structural edits finish with postEditUpdate or
 * recomputeHierarchy, so parent links and endpoint or spoke positions follow the new edges. Every
 * new node and edge takes its id from the caller's `newId`. The file also has hit tests for cards,
 * endpoints and routed lines, a marquee selection, and a view fit.
 */
#include "skilltree/editing.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "skilltree/hierarchy.hpp"
#include "skilltree/placement.hpp"

namespace vellam::skilltree {

namespace {

bool isRootCard(const TreeModel& t, int i) { return t.placedCard(i) && t.parentOf(i) < 0; }

// Positions must match exactly, which is why callers snap the point first. Returns -1 when no node
// of that kind sits there.
int nodeAt(const TreeModel& t, Point p, NodeKind kind) {
  for (int i = 0; i < t.size(); ++i)
    if (t.placed(i) && t.node(i).kind == kind && t.pos(i) == p) return i;
  return -1;
}

// The hub centre feeds at most four spoke endpoints.
bool spokeRefused(const TreeModel& t, int from, int to) {
  // The limit applies only to edges from a valid hub centre to an endpoint. With four endpoint
  // out-edges already present, a fifth is refused.
  if (from != t.hubCentre() || from < 0 || !t.isEndpoint(to)) return false;
  int spokes = 0;
  for (int e : t.out(from)) spokes += t.isEndpoint(e) ? 1 : 0;
  return spokes >= 4;
}

// A refused link returns false before `newId` is called, so no id is used up.
bool addLink(TreeModel& t, int from, int to, const NewId& newId) {
  if (spokeRefused(t, from, to) || t.hasEdge(from, to) || from == to) return false;
  return t.addEdge(from, to, newId());
}

void setParentSafe(TreeModel& t, int child, int parent) {
  if (child == parent || t.isAncestor(child, parent)) return;
  t.setParent(child, parent);
}

}  // namespace

// A lower weight wins. For example, an endpoint 15 away weighs 15 − 120 = −105, which beats any
// card within the drop radius. A card that is not upstream of d gains 320, so cards on d's
// upstream path are preferred.
double linkWeight(const TreeModel& t, int d, int n) {
  double w = distance(t.pos(d), t.pos(n));
  if (t.isEndpoint(n)) w -= 120;
  if (t.isHub() && isRootCard(t, n)) w += 80;
  if (t.isCard(d) && t.isCard(n) && !t.upstream(n, d, t.centre())) w += 320;
  return w;
}

// The drop radius is fixed on screen: 20/scale for cards and 18/scale otherwise, so at zoom 2 a
// card must be within 10 units. A scale that is zero, negative or NaN gives -1. Because the
// comparison is strict, a tie keeps the lower index.
int linkTarget(const TreeModel& t, int d, double scale) {
  if (d < 0 || d >= t.size() || !t.placed(d) || !(scale > 0)) return -1;
  int best = -1;
  double bestWeight = std::numeric_limits<double>::infinity();
  for (int n = 0; n < t.size(); ++n) {
    if (n == d || !t.placed(n)) continue;
    // A direct child stays a valid target (the link swaps the two); deeper ones would cycle.
    if (t.isAncestor(d, n) && t.parentOf(n) != d) continue;
    const double radius = (t.isCard(n) ? 20 : 18) / scale;
    if (distance(t.pos(d), t.pos(n)) > radius) continue;
    const double w = linkWeight(t, d, n);
    if (w < bestWeight) {
      bestWeight = w;
      best = n;
    }
  }
  return best;
}

bool linkWithRule(TreeModel& t, int a, int b, const NewId& newId) {
  if (!addLink(t, a, b, newId)) return false;
  // When both nodes are cards, b becomes a's child directly. Any other link rebuilds the whole
  // hierarchy.
  if (t.isCard(a) && t.isCard(b)) setParentSafe(t, b, a);
  else recomputeHierarchy(t);
  return true;
}

LinkOutcome linkOnRelease(TreeModel& t, int d, int target, Point before, const NewId& newId) {
  LinkOutcome out;
  if (d < 0 || target < 0 || d == target || !t.placed(d) || !t.placed(target)) return out;
  // In a hub, a drop on a root card is redirected to the linked endpoint with the lowest weight.
  // If that endpoint is the hub centre, the drop is abandoned.
  if (t.isHub() && isRootCard(t, target)) {
    int best = target;
    for (int e : t.linked(target))
      if (t.isEndpoint(e) && linkWeight(t, d, e) < linkWeight(t, d, best)) best = e;
    target = best;
    if (target == t.hubCentre()) return out;
  }
  // The dragged node returns to where it was before the drag, and only the links change.
  t.setPos(d, before);
  if (t.isCard(d) && t.isCard(target) && t.parentOf(d) != target) {
    // If the target is d's own child, the two swap: the target takes d's old parent, or none.
    if (t.parentOf(target) == d) {
      const int old = t.parentOf(d);
      if (old >= 0) t.setParent(target, old);
      else t.clearParent(target);
      // The swap turns the line between the two around, and the lines that fed the dropped card
      // now feed its former child, so the drawing matches the new hierarchy.
      t.removeEdge(d, target);
      // The in-edges are copied because the loop removes and adds edges of d.
      const std::vector<int> feeding = t.in(d);
      for (int x : feeding) {
        if (x == target) continue;
        t.removeEdge(x, d);
        t.addEdge(x, target, newId());
      }
    }
    if (!t.isAncestor(d, target)) t.setParent(d, target);
    t.addEdge(target, d, newId());
  } else if (!t.linkedEither(d, target)) {
    linkWithRule(t, target, d, newId);
  }
  // In a hub, a card less than 30 units past its endpoint, measured along the direction from the
  // centre, is moved 80 past it along one axis. For example, with v = (1, 0), an endpoint at x 400
  // and a card at 410, the card moves to x 480.
  if (t.isHub() && t.isCard(d) != t.isCard(target)) {
    const int card = t.isCard(d) ? d : target;
    const int end = t.isCard(d) ? target : d;
    const Point pe = t.pos(end);
    const Point v = dirVector(directionFrom(t.centre(), pe));
    Point pc = t.pos(card);
    const double beyond = (pc.x - pe.x) * v.x + (pc.y - pe.y) * v.y;
    if (beyond < 30) {
      if (v.x != 0) pc.x = pe.x + v.x * 80;
      else pc.y = pe.y + v.y * 80;
      t.setPos(card, pc);
    }
  }
  postEditUpdate(t, {d}, newId);
  out.linked = true;
  out.from = target;
  out.to = d;
  // The result names the edge direction that actually exists after the update.
  if (!t.hasEdge(target, d) && t.hasEdge(d, target)) std::swap(out.from, out.to);
  return out;
}

// Handles every placed node within kProximity of x. A card and an endpoint at the same spot are
// linked both ways. Two endpoints never link, and pairs that are already linked are skipped. An
// endpoint is always the source. For two cards, the hub centre is left alone. If both cards have
// parents, y links to x. Otherwise the parentless one becomes the other's child, with x checked
// first.
void proximityLinks(TreeModel& t, int x, const NewId& newId) {
  if (x < 0 || !t.placed(x)) return;
  const int hub = t.hubCentre();
  for (int y = 0; y < t.size(); ++y) {
    if (y == x || !t.placed(y) || distance(t.pos(x), t.pos(y)) > kProximity) continue;
    const bool xe = t.isEndpoint(x), ye = t.isEndpoint(y);
    if (t.pos(x) == t.pos(y)) {
      if (xe != ye) {
        addLink(t, x, y, newId);
        addLink(t, y, x, newId);
      }
      continue;
    }
    if (xe && ye) continue;
    if (t.linkedEither(x, y)) continue;
    if (ye) {
      addLink(t, y, x, newId);
    } else if (xe) {
      addLink(t, x, y, newId);
    } else {
      if (hub >= 0 && (x == hub || y == hub)) continue;
      const bool yParent = t.parentOf(y) >= 0, xParent = t.parentOf(x) >= 0;
      if (yParent && xParent) {
        addLink(t, y, x, newId);
      } else if (!xParent) {
        addLink(t, y, x, newId);
        setParentSafe(t, x, y);
      } else {
        addLink(t, x, y, newId);
        setParentSafe(t, y, x);
      }
    }
  }
}

// The edited nodes and their descendants are linked first, then every node is. The hierarchy is
// rebuilt only after all links exist, and spokes or endpoints are laid out last because both
// depend on it.
void postEditUpdate(TreeModel& t, const std::vector<int>& nodes, const NewId& newId) {
  for (int n : nodes) {
    if (n < 0 || n >= t.size()) continue;
    proximityLinks(t, n, newId);
    for (int d : t.descendants(n)) proximityLinks(t, d, newId);
  }
  for (int i = 0; i < t.size(); ++i) proximityLinks(t, i, newId);
  recomputeHierarchy(t);
  if (t.isHub()) placeSpokes(t);
  else recentreEndpoints(t, false);
}

namespace {

// The point is snapped first. A node of the same kind already at that spot is returned with
// created = false, so repeated adds do not stack.
NewNode addNode(TreeModel& t, Point at, NodeKind kind, const std::string& name, const NewId& newId) {
  const Point p = snap(at);
  if (const int existing = nodeAt(t, p, kind); existing >= 0) return {existing, false};
  SkillNode n;
  n.id = newId();
  n.kind = kind;
  n.name = name;
  n.pos = p;
  n.hasPos = true;
  return {t.addNode(std::move(n)), true};
}

}  // namespace

NewNode addCard(TreeModel& t, Point at, const std::string& name, const NewId& newId) {
  return addNode(t, at, NodeKind::Card, name, newId);
}

NewNode addEndpoint(TreeModel& t, Point at, const NewId& newId) { return addNode(t, at, NodeKind::Endpoint, {}, newId); }

// Linking and the update run only for a newly created card. An existing card found at the child
// position is returned untouched.
NewNode addChild(TreeModel& t, int p, const NewId& newId) {
  const NewNode n = addCard(t, childPosition(t, p), "新支点", newId);
  if (n.created) {
    linkWithRule(t, p, n.index, newId);
    postEditUpdate(t, {n.index}, newId);
  }
  return n;
}

NewNode extendEndpoint(TreeModel& t, int e, const NewId& newId) {
  const NewNode n = addEndpoint(t, stubPosition(t, e), newId);
  if (n.created) {
    linkWithRule(t, e, n.index, newId);
    postEditUpdate(t, {n.index}, newId);
  }
  return n;
}

bool isHubMainSpoke(const TreeModel& t, int from, int to) {
  return t.isHub() && from == t.hubCentre() && from >= 0 && t.isSpoke(to);
}

namespace {

// Splits p -> c through junction j (p -> j -> c), keeping edges that already exist.
void splitThrough(TreeModel& t, int p, int c, int j, const NewId& newId) {
  t.removeEdge(p, c);
  t.addEdge(p, j, newId());
  t.addEdge(j, c, newId());
}

// After a line is cut, a card whose parent no longer reaches it loses that parent.
void dropDetachedParent(TreeModel& t, int c) {
  const int parent = t.parentOf(c);
  if (parent < 0 || t.linkedEither(parent, c)) return;
  for (int e : t.linked(c)) {
    if (!t.isEndpoint(e)) continue;
    const auto cards = cardsThroughEndpoints(t, e, c);
    if (std::find(cards.begin(), cards.end(), parent) != cards.end()) return;
  }
  t.clearParent(c);
}

}  // namespace

// Returns nothing when there is no edge p → c or when it is a hub main spoke. The junction j is,
// in order of preference, an end of the line itself (no split), an existing card there (which also
// becomes c's parent when c is a card), an existing endpoint there, or a new endpoint. A new card
// then hangs off j.
std::optional<NewNode> insertBranch(TreeModel& t, int p, int c, Point s, const NewId& newId) {
  if (!t.hasEdge(p, c) || isHubMainSpoke(t, p, c)) return std::nullopt;
  s = snap(s);
  int j = -1;
  if (s == t.pos(p)) {
    j = p;
  } else if (s == t.pos(c)) {
    j = c;
  } else if (const int card = nodeAt(t, s, NodeKind::Card); card >= 0) {
    if (t.isCard(c)) setParentSafe(t, c, card);
    splitThrough(t, p, c, card, newId);
    j = card;
  } else if (const int end = nodeAt(t, s, NodeKind::Endpoint); end >= 0) {
    splitThrough(t, p, c, end, newId);
    j = end;
  } else {
    j = addEndpoint(t, s, newId).index;
    splitThrough(t, p, c, j, newId);
  }
  const NewNode n = addCard(t, childPosition(t, j), "新支点", newId);
  if (n.created) {
    linkWithRule(t, j, n.index, newId);
    postEditUpdate(t, {n.index}, newId);
  }
  return n;
}

// A point on either end or on a card cuts the line outright. Otherwise the line is split at an
// endpoint, and the endpoint → c part is removed, leaving a stub from p.
void breakLine(TreeModel& t, int p, int c, Point s, const NewId& newId) {
  if (!t.hasEdge(p, c)) return;
  s = snap(s);
  const bool wasParent = t.parentOf(c) == p;
  if (s == t.pos(p) || s == t.pos(c) || nodeAt(t, s, NodeKind::Card) >= 0) {
    t.removeEdge(p, c);
  } else {
    int e = nodeAt(t, s, NodeKind::Endpoint);
    if (e < 0) e = addEndpoint(t, s, newId).index;
    splitThrough(t, p, c, e, newId);
    t.removeEdge(e, c);
  }
  if (wasParent) t.clearParent(c);
  dropDetachedParent(t, c);
  // Proximity links run for every node before the hierarchy is rebuilt, so nodes still lying close
  // together are linked again.
  for (int i = 0; i < t.size(); ++i) proximityLinks(t, i, newId);
  recomputeHierarchy(t);
}

// A card brings all its descendants along, while an endpoint comes alone. Out-of-range and
// repeated indices are dropped, and the result keeps first-seen order.
std::vector<int> deletionSet(const TreeModel& t, const std::vector<int>& nodes) {
  std::vector<char> mark(static_cast<std::size_t>(t.size()), 0);
  std::vector<int> out;
  auto add = [&](int i) {
    if (i < 0 || i >= t.size() || mark[static_cast<std::size_t>(i)]) return;
    mark[static_cast<std::size_t>(i)] = 1;
    out.push_back(i);
  };
  for (int n : nodes) {
    add(n);
    if (n >= 0 && n < t.size() && t.isCard(n))
      for (int d : t.descendants(n)) add(d);
  }
  return out;
}

void deleteNodes(TreeModel& t, const std::vector<int>& nodes) { t.removeNodes(deletionSet(t, nodes)); }

std::vector<int> copyNodes(TreeModel& t, const std::vector<int>& nodes, const NewId& newId) {
  std::vector<int> sources;
  for (int n : nodes)
    if (n >= 0 && n < t.size() && t.placed(n) && std::find(sources.begin(), sources.end(), n) == sources.end())
      sources.push_back(n);
  // copyOf maps each source index to its copy and grows by one entry per added node, so it stays
  // indexable by every node index, including the new ones.
  std::vector<int> copyOf(static_cast<std::size_t>(t.size()), -1);
  std::vector<int> copies;
  for (int src : sources) {
    SkillNode n;
    n.id = newId();
    n.kind = t.node(src).kind;
    n.name = t.node(src).name;
    n.pos = snap(Point{t.pos(src).x + 80, t.pos(src).y + 80});
    n.hasPos = true;
    const int index = t.addNode(std::move(n));
    copyOf.push_back(-1);
    copyOf[static_cast<std::size_t>(src)] = index;
    copies.push_back(index);
  }
  for (std::size_t k = 0; k < sources.size(); ++k) {
    const int src = sources[k];
    if (!t.isCard(src)) continue;
    const int parent = t.parentOf(src);
    if (parent < 0) continue;
    const int copiedParent = copyOf[static_cast<std::size_t>(parent)];
    // A copied card's parent is the copy of its parent when that parent was copied too. Otherwise
    // it keeps the original parent.
    t.setParent(copies[k], copiedParent >= 0 ? copiedParent : parent);
  }
  const auto edges = t.validEdges();
  for (const auto& e : edges) {
    const int a = copyOf[static_cast<std::size_t>(e.from)];
    const int b = copyOf[static_cast<std::size_t>(e.to)];
    // An edge is copied only when both of its ends were copied.
    if (a >= 0 && b >= 0) t.addEdge(a, b, newId());
  }
  for (int c : copies) proximityLinks(t, c, newId);
  return copies;
}

// Each node's bounds are padded by the card half-size or 14, then by 80 on every side. The scale
// is clamped to [0.25, 2]. For example, a padded box of 1000 × 500 in an 800 × 600 view gives
// min(0.8, 1.2) = 0.8, and the box centre maps to the view centre.
std::optional<View> fitView(const TreeModel& t, double width, double height) {
  double minX = std::numeric_limits<double>::infinity(), minY = minX;
  double maxX = -minX, maxY = -minX;
  bool any = false;
  for (int i = 0; i < t.size(); ++i) {
    if (!t.placed(i)) continue;
    const double hw = t.isCard(i) ? kCardHalfW : 14;
    const double hh = t.isCard(i) ? kCardHalfH : 14;
    minX = std::min(minX, t.pos(i).x - hw);
    maxX = std::max(maxX, t.pos(i).x + hw);
    minY = std::min(minY, t.pos(i).y - hh);
    maxY = std::max(maxY, t.pos(i).y + hh);
    any = true;
  }
  if (!any || !(width > 0) || !(height > 0)) return std::nullopt;
  minX -= 80;
  minY -= 80;
  maxX += 80;
  maxY += 80;
  View v;
  v.scale = std::max(0.25, std::min({width / (maxX - minX), height / (maxY - minY), 2.0}));
  v.offsetX = width / 2 - (minX + maxX) / 2 * v.scale;
  v.offsetY = height / 2 - (minY + maxY) / 2 * v.scale;
  return v;
}

// Cards are tested before endpoints. Within each kind the highest index wins, so the node added
// last is found first.
int hitNode(const TreeModel& t, Point p) {
  for (int i = t.size() - 1; i >= 0; --i)
    if (t.placedCard(i) && std::fabs(p.x - t.pos(i).x) <= kCardHalfW && std::fabs(p.y - t.pos(i).y) <= kCardHalfH)
      return i;
  for (int i = t.size() - 1; i >= 0; --i)
    if (t.placedEndpoint(i) && distance(p, t.pos(i)) <= kEndpointHit) return i;
  return -1;
}

namespace {

Point nearestOnSegment(Point p, Point a, Point b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  // u is the projection of p onto ab, clamped to the segment. A zero-length segment gives a.
  double u = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
  u = std::clamp(u, 0.0, 1.0);
  return {a.x + u * dx, a.y + u * dy};
}

}  // namespace

// The tolerance is 10 screen units, i.e. 10/scale in world units. Because the test is ≤, a later
// segment at equal distance replaces the hit. `edge` indexes validEdges, and `at` is the snapped
// nearest point.
LineHit hitLine(const TreeModel& t, const RouteCache& cache, Point p, double scale) {
  LineHit hit;
  if (!(scale > 0)) return hit;
  double best = 10 / scale;
  const auto& edges = t.validEdges();
  for (std::size_t k = 0; k < edges.size(); ++k) {
    const Route r = routeFor(t, cache, edges[k].from, edges[k].to);
    for (std::size_t i = 1; i < r.size(); ++i) {
      const Point q = nearestOnSegment(p, r[i - 1], r[i]);
      const double d = distance(p, q);
      if (d <= best) {
        best = d;
        hit.edge = static_cast<int>(k);
        hit.at = snap(q);
      }
    }
  }
  return hit;
}

std::vector<int> marquee(const TreeModel& t, Point a, Point b) {
  const double x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
  const double y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
  std::vector<int> out;
  for (int i = 0; i < t.size(); ++i) {
    if (!t.placed(i)) continue;
    const double hw = t.isCard(i) ? kCardHalfW : 14, hh = t.isCard(i) ? kCardHalfH : 14;
    const Point c = t.pos(i);
    // A node counts when its box overlaps the rectangle; it need not lie fully inside.
    if (c.x + hw >= x0 && c.x - hw <= x1 && c.y + hh >= y0 && c.y - hh <= y1) out.push_back(i);
  }
  return out;
}

// A breadth-first walk that starts from `to`. `from` is listed and marked seen but never expanded,
// so the group is `from`, `to`, and whatever `to` reaches without passing through `from`.
std::vector<int> lineGroup(const TreeModel& t, int from, int to) {
  std::vector<char> seen(static_cast<std::size_t>(t.size()), 0);
  seen[static_cast<std::size_t>(from)] = 1;
  seen[static_cast<std::size_t>(to)] = 1;
  std::vector<int> out{from, to};
  for (std::size_t q = 1; q < out.size(); ++q)
    for (int n : t.linked(out[q]))
      if (!seen[static_cast<std::size_t>(n)]) {
        seen[static_cast<std::size_t>(n)] = 1;
        out.push_back(n);
      }
  return out;
}

}  // namespace vellam::skilltree
