/*
 * Re-lays out a skill tree after recomputeHierarchy and reRoot have run. Hub trees go through
 * tidyHub. All other trees go through Planner, which snapshots current positions, groups placed
 * cards under their parents and recursively spreads each subtree across the growth direction by
 * summed subtree breadths. spaceSiblings and align then adjust that plan, and recentreEndpoints
 * and applyPlanned commit it. A non-full run leaves layout-locked nodes and pinned endpoints where
 * they are; a full run moves them and clears both marks afterwards.
 */
#include "skilltree/tidy.hpp"

#include <algorithm>
#include <cmath>

#include "skilltree/hierarchy.hpp"
#include "skilltree/placement.hpp"

namespace vellam::skilltree {

namespace {

constexpr double kRootSpacing = 400;
constexpr double kClassicStep = 160;
// Cards are 148 wide: a step of 160 to the right would leave 12 units between parent and child,
// too little for the endpoint between them and for lines to enter the child from its left. Four
// grid steps of clearance on each side of the endpoint keep the lines apart.
constexpr double kHorizontalStep = 320;

// True only in a non-full run, for a layout-locked node or a pinned endpoint; a full run keeps
// nothing.
bool keeps(const TreeModel& t, int i, bool full) {
  const auto& n = t.node(i);
  return !full && (n.layoutLocked || (t.isEndpoint(i) && n.pinned));
}

// Card targets of the endpoint's outgoing valid edges, in edge order; the first is the reference
// the others are aligned to.
std::vector<int> endpointCardChildren(const TreeModel& t, int e) {
  std::vector<int> cards;
  for (int c : t.out(e))
    if (t.isCard(c)) cards.push_back(c);
  return cards;
}

// Writes back only placed, non-kept nodes, and setPos snaps each point; `planned` must hold one
// entry per node index.
void applyPlanned(TreeModel& t, const std::vector<Point>& planned, bool full) {
  for (int i = 0; i < t.size(); ++i)
    if (t.placed(i) && !keeps(t, i, full)) t.setPos(i, planned[static_cast<std::size_t>(i)]);
}

void clearMarks(TreeModel& t) {
  for (int i = 0; i < t.size(); ++i) {
    t.node(i).layoutLocked = false;
    t.node(i).pinned = false;
  }
}

std::vector<Point> currentPositions(const TreeModel& t) {
  std::vector<Point> ps(static_cast<std::size_t>(t.size()));
  for (int i = 0; i < t.size(); ++i) ps[static_cast<std::size_t>(i)] = t.pos(i);
  return ps;
}

// Lines up each endpoint's second and later card children with its first along the axis facing
// away from the centre: left and right endpoints share an x, up and down ones share a y. Endpoints
// are then recentred over that snapshot and placeSpokes runs a second time after the moves.
void tidyHub(TreeModel& t, bool full) {
  placeSpokes(t, !full);
  const Point centre = t.centre();
  for (int e = 0; e < t.size(); ++e) {
    if (!t.placedEndpoint(e)) continue;
    const auto cards = endpointCardChildren(t, e);
    if (cards.size() < 2) continue;
    const Dir d = directionFrom(centre, t.pos(e));
    const Point first = t.pos(cards.front());
    for (std::size_t k = 1; k < cards.size(); ++k) {
      if (keeps(t, cards[k], full)) continue;
      Point p = t.pos(cards[k]);
      if (d == Dir::Left || d == Dir::Right) p.x = first.x;
      else p.y = first.y;
      t.setPos(cards[k], p);
    }
  }
  auto ps = currentPositions(t);
  recentreEndpoints(t, ps, full);
  applyPlanned(t, ps, full);
  placeSpokes(t, !full);
  if (full) clearMarks(t);
}

class Planner {
 public:
  // Children lists take only placed cards with a valid parent and are stable-sorted by y, then x,
  // so sibling order does not depend on node order; any layout other than horizontal uses the
  // classic 200 sibling breadth, horizontal uses 120.
  Planner(const TreeModel& t, bool full) : t_(t), full_(full), planned_(currentPositions(t)) {
    classic_ = t.layout() != LayoutKind::Horizontal;
    siblingBreadth_ = classic_ ? 200 : 120;
    children_.assign(static_cast<std::size_t>(t.size()), {});
    for (int c = 0; c < t.size(); ++c) {
      if (!t.placedCard(c)) continue;
      const int p = t.parentOf(c);
      if (p >= 0) children_[static_cast<std::size_t>(p)].push_back(c);
    }
    for (auto& list : children_)
      std::stable_sort(list.begin(), list.end(), [&](int a, int b) {
        const Point pa = t.pos(a), pb = t.pos(b);
        return pa.y < pb.y || (pa.y == pb.y && pa.x < pb.x);
      });
    // -1 marks a breadth not yet computed.
    breadth_.assign(static_cast<std::size_t>(t.size()), -1);
    visiting_.assign(static_cast<std::size_t>(t.size()), 0);
  }

  std::vector<Point>& planned() { return planned_; }

  void placeRoots(Point viewCentre) {
    std::vector<int> roots;
    for (int i = 0; i < t_.size(); ++i)
      if (t_.placedCard(i) && t_.parentOf(i) < 0) roots.push_back(i);
    // Classic roots go by descending y, then x; horizontal roots by x, then y.
    std::stable_sort(roots.begin(), roots.end(), [&](int a, int b) {
      const Point pa = t_.pos(a), pb = t_.pos(b);
      if (classic_) return pa.y > pb.y || (pa.y == pb.y && pa.x < pb.x);
      return pa.x < pb.x || (pa.x == pb.x && pa.y < pb.y);
    });
    if (roots.empty()) return;
    // A lone root keeps its own position, snapped unless it is kept.
    if (roots.size() == 1) {
      plan(roots.front(), t_.pos(roots.front()));
      return;
    }
    // Several roots stand side by side across the growth direction (a horizontal tree grows to
    // the right, so its roots stack downwards), each taking at least the root spacing and never
    // less than its subtree's breadth, so neighbouring subtrees cannot overlap.
    std::vector<double> slot;
    double total = 0;
    for (int root : roots) total += slot.emplace_back(std::max(kRootSpacing, breadth(root)));
    // Example: root breadths 400 and 600 give a total of 1000 and a cursor of -500, so the offsets
    // are -300 and +200; classic roots also sit 400 below the view centre.
    double cursor = -total / 2;
    for (std::size_t i = 0; i < roots.size(); ++i) {
      const double offset = cursor + slot[i] / 2;
      cursor += slot[i];
      plan(roots[i], classic_ ? Point{viewCentre.x + offset, viewCentre.y + 400} : Point{viewCentre.x, viewCentre.y + offset});
    }
  }

  // Walking each parent's non-kept children in across order, every too-close child is pushed
  // together with all later ones. With breadth 200, across values 0, 50 and 400 become 0, 200 and
  // 550.
  void spaceSiblings() {
    for (int p = 0; p < t_.size(); ++p) {
      std::vector<int> kids;
      for (int c : children_[static_cast<std::size_t>(p)])
        if (!keeps(t_, c, full_)) kids.push_back(c);
      if (kids.size() < 2) continue;
      // Returns a reference into planned_, so sorting reads the plan and the push writes it.
      auto across = [&](int i) -> double& {
        auto& pt = planned_[static_cast<std::size_t>(i)];
        return classic_ ? pt.x : pt.y;
      };
      std::stable_sort(kids.begin(), kids.end(), [&](int a, int b) { return across(a) < across(b); });
      for (std::size_t k = 1; k < kids.size(); ++k) {
        const double gap = across(kids[k]) - across(kids[k - 1]);
        if (gap >= siblingBreadth_) continue;
        const double push = siblingBreadth_ - gap;
        for (std::size_t j = k; j < kids.size(); ++j) across(kids[j]) += push;
      }
    }
  }

  // First gives each endpoint's later card children the growth coordinate of its first card child.
  // Then, for each parent whose children span at most 85% of a card's extent along growth, all of
  // them take the first child's value, so nearly level siblings become level.
  void align() {
    auto growth = [&](int i) -> double& {
      auto& pt = planned_[static_cast<std::size_t>(i)];
      return classic_ ? pt.y : pt.x;
    };
    for (int e = 0; e < t_.size(); ++e) {
      if (!t_.placedEndpoint(e)) continue;
      const auto cards = endpointCardChildren(t_, e);
      if (cards.size() < 2) continue;
      for (std::size_t k = 1; k < cards.size(); ++k) growth(cards[k]) = growth(cards.front());
    }
    const double limit = 0.85 * (classic_ ? kCardH : kCardW);
    for (int p = 0; p < t_.size(); ++p) {
      const auto& kids = children_[static_cast<std::size_t>(p)];
      if (kids.size() < 2) continue;
      double lo = growth(kids.front()), hi = lo;
      for (int c : kids) {
        lo = std::min(lo, growth(c));
        hi = std::max(hi, growth(c));
      }
      // A wider spread means separate rows, which are left alone.
      if (hi - lo > limit) continue;
      for (int c : kids) growth(c) = growth(kids.front());
    }
  }

 private:
  // Memoised breadth: the sum of the children's breadths, never below siblingBreadth_; a card with
  // three leaf children measures 600 in classic. A node met again while its own breadth is still
  // being computed counts as one sibling breadth, so parent cycles cannot recurse forever.
  double breadth(int i) {
    auto& b = breadth_[static_cast<std::size_t>(i)];
    if (b >= 0) return b;
    if (visiting_[static_cast<std::size_t>(i)]) return siblingBreadth_;
    visiting_[static_cast<std::size_t>(i)] = 1;
    double sum = 0;
    for (int c : children_[static_cast<std::size_t>(i)]) sum += breadth(c);
    visiting_[static_cast<std::size_t>(i)] = 0;
    b = std::max(siblingBreadth_, sum);
    return b;
  }

  // Kept nodes stay put and others go to the snapped target; children are then centred on the
  // node's actual position, each in a band of its own breadth, classic ones 160 up (y decreases)
  // and horizontal ones 320 to the right.
  void plan(int i, Point at) {
    if (alreadyPlanned(i)) return;
    Point self = keeps(t_, i, full_) ? t_.pos(i) : snap(at);
    planned_[static_cast<std::size_t>(i)] = self;
    const auto& kids = children_[static_cast<std::size_t>(i)];
    double total = 0;
    for (int c : kids) total += breadth(c);
    double cursor = -total / 2;
    for (int c : kids) {
      const double b = breadth(c);
      const double offset = cursor + b / 2;
      cursor += b;
      plan(c, classic_ ? Point{self.x + offset, self.y - kClassicStep} : Point{self.x + kHorizontalStep, self.y + offset});
    }
  }

  // done_ is allocated on first use; each node is planned at most once, which also ends cycles.
  bool alreadyPlanned(int i) {
    if (done_.empty()) done_.assign(static_cast<std::size_t>(t_.size()), 0);
    if (done_[static_cast<std::size_t>(i)]) return true;
    done_[static_cast<std::size_t>(i)] = 1;
    return false;
  }

  const TreeModel& t_;
  bool full_;
  bool classic_ = true;
  double siblingBreadth_ = 200;
  std::vector<Point> planned_;
  std::vector<std::vector<int>> children_;
  std::vector<double> breadth_;
  std::vector<char> visiting_, done_;
};

}  // namespace

// Endpoints are recentred against the finished plan before it is applied, and marks are cleared
// last so keeps() still sees them inside applyPlanned.
void tidy(TreeModel& t, bool full, Point viewCentre) {
  recomputeHierarchy(t);
  reRoot(t);
  if (t.isHub()) {
    tidyHub(t, full);
    return;
  }
  Planner planner(t, full);
  planner.placeRoots(viewCentre);
  planner.spaceSiblings();
  planner.align();
  recentreEndpoints(t, planner.planned(), full);
  applyPlanned(t, planner.planned(), full);
  if (full) clearMarks(t);
}

}  // namespace vellam::skilltree
