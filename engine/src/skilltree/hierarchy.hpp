// The card hierarchy derived from lines that pass through endpoints, and re-rooting of
// connected groups (the first step of tidying).
#pragma once

#include <vector>

#include "skilltree/tree.hpp"

namespace vellam::skilltree {

// Cards met by a breadth-first walk over edges (both directions) from endpoint `start`, never
// entering `avoid`; cards are collected and not walked through, endpoints are.
std::vector<int> cardsThroughEndpoints(const TreeModel& t, int start, int avoid);

// Is endpoint e (linked to card a) on a's downstream side?
bool endpointDownstream(const TreeModel& t, int a, int e, Point centre);

// Gives cards their parent across endpoints; true when any parent changed.
bool recomputeHierarchy(TreeModel& t);

// Chooses a root per connected group and rebuilds the parents breadth-first from it.
void reRoot(TreeModel& t);

}  // namespace vellam::skilltree
