// Where new nodes go and the adjustments that follow edits: child offsets, endpoint stubs,
// hub spokes and the re-centring of endpoints between the nodes they join.
#pragma once

#include <vector>

#include "skilltree/tree.hpp"

namespace vellam::skilltree {

// Position of a new child card of node p (snapped).
Point childOffset(const TreeModel& t, int p);
// Where a new child card of p actually goes: childOffset, unless that point lies on p or on an
// endpoint, or overlaps another card. Then the nearest free grid point is taken, stepping away
// from p in the growth direction and along the fan (fewest steps first, the fan step last).
// An existing card standing exactly at childOffset is kept as the answer (it gets selected).
Point childPosition(const TreeModel& t, int p);
// Position of a new endpoint extending endpoint e (snapped).
Point stubPosition(const TreeModel& t, int e);

// Hub trees: gives every endpoint linked from the centre card its direction and puts it 200
// units out. `keepLocked` also leaves layout-locked spokes alone (tidying without "full").
void placeSpokes(TreeModel& t, bool keepLocked = false);

// Moves endpoints to the midpoint between their anchor and far node. `positions` (node index ->
// point) is read and written, so tidying can work on planned positions; `full` ignores pins
// and locks.
void recentreEndpoints(const TreeModel& t, std::vector<Point>& positions, bool full);
void recentreEndpoints(TreeModel& t, bool full);

}  // namespace vellam::skilltree
