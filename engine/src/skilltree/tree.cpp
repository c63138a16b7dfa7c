/*
 * Implements TreeModel's index over a SkillTree. rebuild() maps ids to node indices, marks which
 * nodes count as placed and indexes every edge. Mutators either extend those tables in place or
 * edit the data and rebuild. Hierarchy queries go through parentOf, which accepts only a placed
 * card parent, and the geometric helpers switch on the layout kind.
 */
#include "skilltree/tree.hpp"

#include <algorithm>
#include <cmath>

namespace vellam::skilltree {

TreeModel::TreeModel(SkillTree tree) : tree_(std::move(tree)) { rebuild(); }

void TreeModel::rebuild() {
  const std::size_t n = tree_.nodes.size();
  byId_.clear();
  byId_.reserve(n * 2);
  placed_.assign(n, 0);
  out_.assign(n, {});
  in_.assign(n, {});
  linked_.assign(n, {});
  valid_.clear();
  pairs_.clear();
  for (std::size_t i = 0; i < n; ++i) {
    const auto& nd = tree_.nodes[i];
    // With a repeated id only the first node is found by id; later copies are never placed, so
    // they drop out of every computation.
    const bool first = byId_.emplace(nd.id, static_cast<int>(i)).second;
    placed_[i] = (first && !nd.draft && nd.hasPos) ? 1 : 0;
  }
  for (std::size_t e = 0; e < tree_.edges.size(); ++e) indexEdge(static_cast<int>(e));
}

void TreeModel::indexEdge(int e) {
  const auto& ed = tree_.edges[static_cast<std::size_t>(e)];
  const int a = find(ed.from);
  const int b = find(ed.to);
  // Edges with a missing end, a self loop or an unplaced end stay in the data but are not indexed.
  if (a < 0 || b < 0 || a == b || !placed(a) || !placed(b)) return;
  // The first edge in list order wins an ordered pair; the reverse pair is still accepted as a
  // separate edge.
  if (!pairs_.insert(pairKey(a, b)).second) return;
  valid_.push_back({e, a, b});
  out_[static_cast<std::size_t>(a)].push_back(b);
  in_[static_cast<std::size_t>(b)].push_back(a);
  // Neighbours are deduplicated, so two nodes joined both ways appear once in each other's list.
  auto link = [this](int x, int y) {
    auto& l = linked_[static_cast<std::size_t>(x)];
    if (std::find(l.begin(), l.end(), y) == l.end()) l.push_back(y);
  };
  link(a, b);
  link(b, a);
}

int TreeModel::find(const std::string& id) const {
  const auto it = byId_.find(id);
  return it == byId_.end() ? -1 : it->second;
}

bool TreeModel::hasEdge(int from, int to) const { return pairs_.count(pairKey(from, to)) != 0; }

// Endpoints never have parents; a parent must resolve, differ from the node and be a placed card.
int TreeModel::parentOf(int i) const {
  const auto& nd = node(i);
  if (nd.parentId.empty() || nd.kind != NodeKind::Card) return -1;
  const int p = find(nd.parentId);
  if (p < 0 || p == i || !placedCard(p)) return -1;
  return p;
}

void TreeModel::setParent(int child, int parent) { node(child).parentId = node(parent).id; }

bool TreeModel::isAncestor(int ancestor, int of) const {
  int cur = parentOf(of);
  // At most size() + 1 steps, so a parent cycle that does not contain `ancestor` ends with false.
  for (int steps = 0; cur >= 0 && steps <= size(); ++steps) {
    if (cur == ancestor) return true;
    cur = parentOf(cur);
  }
  return false;
}

std::vector<int> TreeModel::childCards(int i) const {
  std::vector<int> result;
  for (int c = 0; c < size(); ++c)
    if (placedCard(c) && parentOf(c) == i) result.push_back(c);
  return result;
}

// Children here include unplaced non-draft cards under placed parents; the result is
// breadth-first, excludes i and visits each node once even with cycles.
std::vector<int> TreeModel::descendants(int i) const {
  std::vector<std::vector<int>> children(static_cast<std::size_t>(size()));
  for (int c = 0; c < size(); ++c) {
    if (!isCard(c) || tree_.nodes[static_cast<std::size_t>(c)].draft) continue;
    const int p = parentOf(c);
    if (p >= 0) children[static_cast<std::size_t>(p)].push_back(c);
  }
  std::vector<int> result;
  std::vector<char> seen(static_cast<std::size_t>(size()), 0);
  seen[static_cast<std::size_t>(i)] = 1;
  std::vector<int> queue{i};
  for (std::size_t q = 0; q < queue.size(); ++q) {
    for (int c : children[static_cast<std::size_t>(queue[q])]) {
      if (seen[static_cast<std::size_t>(c)]) continue;
      seen[static_cast<std::size_t>(c)] = 1;
      result.push_back(c);
      queue.push_back(c);
    }
  }
  return result;
}

// Extends every table by one slot without re-indexing; the new node has no edges yet and is not
// placed if its id repeats an existing one.
int TreeModel::addNode(SkillNode n) {
  tree_.nodes.push_back(std::move(n));
  const int i = size() - 1;
  const auto& nd = tree_.nodes.back();
  const bool first = byId_.emplace(nd.id, i).second;
  placed_.push_back((first && !nd.draft && nd.hasPos) ? 1 : 0);
  out_.emplace_back();
  in_.emplace_back();
  linked_.emplace_back();
  return i;
}

bool TreeModel::addEdge(int from, int to, const std::string& id) {
  // Returns true even when an end is unplaced; the edge is then stored but indexEdge ignores it.
  if (from == to || hasEdge(from, to)) return false;
  tree_.edges.push_back({id, node(from).id, node(to).id, Json::object()});
  indexEdge(static_cast<int>(tree_.edges.size()) - 1);
  return true;
}

void TreeModel::removeEdge(int from, int to) {
  const auto& a = node(from).id;
  const auto& b = node(to).id;
  // Removes every edge with that id pair, then rebuilds, since valid_ holds edge indices that
  // shift.
  std::erase_if(tree_.edges, [&](const SkillEdge& e) { return e.from == a && e.to == b; });
  rebuild();
}

void TreeModel::removeNodes(const std::vector<int>& indices) {
  std::unordered_set<std::string> gone;
  for (int i : indices) gone.insert(node(i).id);
  std::erase_if(tree_.edges, [&](const SkillEdge& e) { return gone.count(e.from) || gone.count(e.to); });
  std::vector<char> drop(tree_.nodes.size(), 0);
  for (int i : indices) drop[static_cast<std::size_t>(i)] = 1;
  // Compaction keeps order but renumbers later nodes, so indices held elsewhere are stale
  // afterwards.
  std::size_t w = 0;
  for (std::size_t r = 0; r < tree_.nodes.size(); ++r)
    if (!drop[r]) tree_.nodes[w++] = std::move(tree_.nodes[r]);
  tree_.nodes.resize(w);
  rebuild();
}

// A card marked hubCenter wins; failing that, a root card named "中枢"; the lowest index is taken in
// each pass.
int TreeModel::hubCentre() const {
  if (!isHub()) return -1;
  for (int i = 0; i < size(); ++i)
    if (placedCard(i) && node(i).hubCenter) return i;
  for (int i = 0; i < size(); ++i)
    if (placedCard(i) && parentOf(i) < 0 && node(i).name == "中枢") return i;
  return -1;
}

// A spoke is a placed endpoint with an explicit hubSpoke direction or an edge from the hub centre.
bool TreeModel::isSpoke(int i) const {
  if (!isHub() || !placedEndpoint(i)) return false;
  if (node(i).hubSpoke) return true;
  const int h = hubCentre();
  return h >= 0 && hasEdge(h, i);
}

Point TreeModel::centre() const {
  int cards = 0, roots = 0, root = -1;
  double sx = 0, sy = 0;
  for (int i = 0; i < size(); ++i) {
    if (!placedCard(i)) continue;
    ++cards;
    sx += pos(i).x;
    sy += pos(i).y;
    if (parentOf(i) < 0) {
      ++roots;
      root = i;
    }
  }
  if (cards == 0) return {0, 0};
  // A single root decides the centre even with many cards; two roots at (0,0) and (100,50) give
  // the mean (50,25).
  if (roots == 1) return pos(root);
  return {sx / cards, sy / cards};
}

bool TreeModel::upstream(int a, int c, Point centre) const {
  switch (layout()) {
    case LayoutKind::Classic: return pos(a).y > pos(c).y;
    case LayoutKind::Horizontal: return pos(a).x < pos(c).x;
    // The 0.5 margin keeps cards at nearly equal distance from counting as upstream.
    case LayoutKind::Hub: return distance(pos(a), centre) < distance(pos(c), centre) - 0.5;
  }
  return false;
}

Side TreeModel::entrySide(Point centre, int parent) const {
  switch (layout()) {
    case LayoutKind::Classic: return Side::Bottom;
    case LayoutKind::Horizontal: return Side::Left;
    case LayoutKind::Hub: return inwardSide(directionFrom(centre, pos(parent)));
  }
  return Side::Bottom;
}

}  // namespace vellam::skilltree
