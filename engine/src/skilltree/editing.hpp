// Pure edit operations on a skill tree: linking while dragging, the link rule, proximity
// links, the post-edit update, branch insertion, line breaking, deletion, copying, new nodes,
// fitting the view and hit tests. None of them routes lines; the caller re-routes after.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "skilltree/routing.hpp"
#include "skilltree/tree.hpp"

namespace vellam::skilltree {

inline constexpr double kProximity = 42;

// The node a dragged node d would link to, or -1. `scale` converts screen radii to units.
int linkTarget(const TreeModel& t, int d, double scale);
double linkWeight(const TreeModel& t, int d, int n);

// Adds a -> b; both cards: b's parent becomes a; an endpoint involved: hierarchy recomputed.
bool linkWithRule(TreeModel& t, int a, int b, const NewId& newId);

struct LinkOutcome {
  bool linked = false;
  int from = -1;  // the highlighted line
  int to = -1;
};
// Linking on release with a full ring: d goes back to `before` unless the drop ends on the hub
// centre. Runs the post-edit update for d.
LinkOutcome linkOnRelease(TreeModel& t, int d, int target, Point before, const NewId& newId);

void proximityLinks(TreeModel& t, int x, const NewId& newId);
void postEditUpdate(TreeModel& t, const std::vector<int>& nodes, const NewId& newId);

struct NewNode {
  int index = -1;
  bool created = false;  // false: an existing node of the same kind stood there
};
NewNode addCard(TreeModel& t, Point at, const std::string& name, const NewId& newId);
NewNode addEndpoint(TreeModel& t, Point at, const NewId& newId);
NewNode addChild(TreeModel& t, int p, const NewId& newId);
NewNode extendEndpoint(TreeModel& t, int e, const NewId& newId);

bool isHubMainSpoke(const TreeModel& t, int from, int to);

// Line p -> c at grid point s. Returns the new (or existing) card, or nullopt when refused.
std::optional<NewNode> insertBranch(TreeModel& t, int p, int c, Point s, const NewId& newId);
void breakLine(TreeModel& t, int p, int c, Point s, const NewId& newId);

// Nodes plus the card descendants of every card among them.
std::vector<int> deletionSet(const TreeModel& t, const std::vector<int>& nodes);
void deleteNodes(TreeModel& t, const std::vector<int>& nodes);
// Copies placed nodes 80 right and 80 down; returns the copies' indices.
std::vector<int> copyNodes(TreeModel& t, const std::vector<int>& nodes, const NewId& newId);

struct View {
  double scale = 1;
  double offsetX = 0;
  double offsetY = 0;
};
// screen = canvas * scale + offset. nullopt without placed nodes.
std::optional<View> fitView(const TreeModel& t, double width, double height);

int hitNode(const TreeModel& t, Point p);
struct LineHit {
  int edge = -1;  // index into validEdges()
  Point at;       // grid point of the path nearest to p
};
LineHit hitLine(const TreeModel& t, const RouteCache& cache, Point p, double scale);
std::vector<int> marquee(const TreeModel& t, Point a, Point b);
// The line's two nodes and everything reachable from its child without passing its parent.
std::vector<int> lineGroup(const TreeModel& t, int from, int to);

}  // namespace vellam::skilltree
