/*
 * Derives card parents from the line graph, treating endpoints as junctions that a walk passes
 * through between cards. cardsThroughEndpoints is the shared breadth-first walk.
 * endpointDownstream uses it to settle ties, recomputeHierarchy uses it to attach cards found past
 * a downstream endpoint, and reRoot uses it to rebuild the parents of each connected group from a
 * chosen root. recomputeHierarchy only sets parents on top of existing ones, while reRoot clears
 * every placed card's parent in a group before rebuilding.
 */
#include "skilltree/hierarchy.hpp"

#include <algorithm>

namespace vellam::skilltree {

std::vector<int> cardsThroughEndpoints(const TreeModel& t, int start, int avoid) {
  std::vector<int> cards;
  std::vector<char> seen(static_cast<std::size_t>(t.size()), 0);
  // start and avoid are marked as seen before the walk, so neither is returned even when lines
  // loop back to them.
  seen[static_cast<std::size_t>(start)] = 1;
  if (avoid >= 0) seen[static_cast<std::size_t>(avoid)] = 1;
  std::vector<int> queue{start};
  for (std::size_t q = 0; q < queue.size(); ++q) {
    for (int n : t.linked(queue[q])) {
      if (seen[static_cast<std::size_t>(n)]) continue;
      seen[static_cast<std::size_t>(n)] = 1;
      // Only endpoints are queued. A card that lies behind another card is therefore never
      // returned.
      if (t.isCard(n)) {
        cards.push_back(n);
      } else {
        queue.push_back(n);
      }
    }
  }
  return cards;
}

namespace {

// Used as a tie-break when e shares a's row or column: e counts as downstream if a is upstream of
// any card reached through e.
bool someReachableDownstream(const TreeModel& t, int a, int e, Point centre) {
  for (int c : cardsThroughEndpoints(t, e, a))
    if (t.upstream(a, c, centre)) return true;
  return false;
}

}  // namespace

bool endpointDownstream(const TreeModel& t, int a, int e, Point centre) {
  const Point pa = t.pos(a);
  const Point pe = t.pos(e);
  switch (t.layout()) {
    case LayoutKind::Hub:
      if (distance(pa, centre) <= 1) return true;
      // This is the dot product of a->e with centre->a, which is positive when e lies further out
      // along a's own direction. With centre (0,0) and a at (200,0), e at (240,0) gives 40*200 >
      // 0, so it is downstream. e at (160,0) gives a negative product. A card within 1 unit of the
      // centre treats every endpoint as downstream.
      return (pe.x - pa.x) * (pa.x - centre.x) + (pe.y - pa.y) * (pa.y - centre.y) > 0;
    case LayoutKind::Horizontal:
      // Horizontal trees count a larger x as downstream. Classic trees, below, count a smaller y,
      // that is, higher up on screen.
      if (pe.x != pa.x) return pe.x > pa.x;
      return someReachableDownstream(t, a, e, centre);
    case LayoutKind::Classic:
      if (pe.y != pa.y) return pe.y < pa.y;
      return someReachableDownstream(t, a, e, centre);
  }
  return false;
}

bool recomputeHierarchy(TreeModel& t) {
  const Point centre = t.centre();
  bool changed = false;
  for (int a = 0; a < t.size(); ++a) {
    if (!t.placedCard(a)) continue;
    for (int e : t.linked(a)) {
      if (!t.isEndpoint(e) || !endpointDownstream(t, a, e, centre)) continue;
      for (int c : cardsThroughEndpoints(t, e, a)) {
        // Cards that are not downstream of a, or are already its children, are skipped.
        if (!t.upstream(a, c, centre) || t.parentOf(c) == a) continue;
        // Skipping these cards keeps a new parent from closing a loop of parents.
        if (t.isAncestor(c, a)) continue;
        t.setParent(c, a);
        changed = true;
      }
    }
  }
  return changed;
}

namespace {

// Classic picks the lowest card (largest y), with ties going to the leftmost. Horizontal picks the
// leftmost, with ties going to the topmost. Hub picks the card nearest the centre, and equal
// distances keep the earlier card.
bool betterRoot(const TreeModel& t, int cand, int best, Point centre) {
  const Point a = t.pos(cand);
  const Point b = t.pos(best);
  switch (t.layout()) {
    case LayoutKind::Classic: return a.y > b.y || (a.y == b.y && a.x < b.x);
    case LayoutKind::Horizontal: return a.x < b.x || (a.x == b.x && a.y < b.y);
    case LayoutKind::Hub: return distance(a, centre) < distance(b, centre);
  }
  return false;
}

}  // namespace

void reRoot(TreeModel& t) {
  const Point centre = t.centre();
  const auto n = static_cast<std::size_t>(t.size());
  std::vector<int> group(n, -1);
  int groups = 0;
  // Groups are flooded over every link, endpoints included, but each flood starts only from a
  // placed card. An endpoint that no card reaches keeps group -1.
  for (int s = 0; s < t.size(); ++s) {
    if (!t.placedCard(s) || group[static_cast<std::size_t>(s)] >= 0) continue;
    std::vector<int> queue{s};
    group[static_cast<std::size_t>(s)] = groups;
    for (std::size_t q = 0; q < queue.size(); ++q)
      for (int m : t.linked(queue[q]))
        if (group[static_cast<std::size_t>(m)] < 0) {
          group[static_cast<std::size_t>(m)] = groups;
          queue.push_back(m);
        }
    ++groups;
  }
  std::vector<std::vector<int>> members(static_cast<std::size_t>(groups));
  for (int i = 0; i < t.size(); ++i)
    if (t.placedCard(i)) members[static_cast<std::size_t>(group[static_cast<std::size_t>(i)])].push_back(i);

  std::vector<char> visited(n, 0);
  for (int g = 0; g < groups; ++g) {
    const auto& cards = members[static_cast<std::size_t>(g)];
    int root = cards.front();
    for (int c : cards)
      if (betterRoot(t, c, root, centre)) root = c;
    for (int c : cards) t.clearParent(c);
    // The chosen root first; cards the walk cannot reach (joined only by lines between
    // cards pointing the other way) start their own walk in list order, so no card link is lost.
    std::vector<int> starts{root};
    starts.insert(starts.end(), cards.begin(), cards.end());
    for (int start : starts) {
      if (visited[static_cast<std::size_t>(start)]) continue;
      visited[static_cast<std::size_t>(start)] = 1;
      std::vector<int> queue{start};
      for (std::size_t q = 0; q < queue.size(); ++q) {
        const int u = queue[q];
        // Only unvisited placed cards of the current group are accepted. Each card therefore gets
        // exactly one parent: the first card whose walk reaches it.
        auto adopt = [&](int c) {
          if (!t.placedCard(c) || visited[static_cast<std::size_t>(c)]) return;
          if (group[static_cast<std::size_t>(c)] != g) return;
          visited[static_cast<std::size_t>(c)] = 1;
          t.setParent(c, u);
          queue.push_back(c);
        };
        // Cards reached through endpoints are adopted before u's direct out-links. Both go into
        // the same queue, so breadth-first order decides depth.
        for (int e : t.linked(u))
          if (t.isEndpoint(e))
            for (int c : cardsThroughEndpoints(t, e, u)) adopt(c);
        for (int c : t.out(u)) adopt(c);
      }
    }
  }
}

}  // namespace vellam::skilltree
