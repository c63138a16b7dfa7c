// The skill-tree record and an indexed view over it.
//
// `SkillTree` is the plain data the page stores. `TreeModel` owns one and keeps lookup tables
// (id -> index, adjacency of placed nodes in edge order) consistent through its mutators.
// Edges to missing or draft nodes, self edges and repeated ordered pairs stay in the data but
// are ignored by every computation. Every walk over parents is bounded, so cycles in imported
// data cannot hang it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/ids.hpp"
#include "common/json.hpp"
#include "skilltree/geometry.hpp"

namespace vellam::skilltree {

using common::IdSource;
using common::Json;
using common::NewId;

enum class NodeKind : std::uint8_t { Card, Endpoint };
enum class LayoutKind : std::uint8_t { Classic, Hub, Horizontal };

struct SkillNode {
  std::string id;
  NodeKind kind = NodeKind::Card;
  std::string name;
  Point pos;
  bool hasPos = false;
  std::string parentId;  // empty: none
  bool draft = false;
  bool layoutLocked = false;
  bool pinned = false;
  bool hubCenter = false;
  std::optional<Dir> hubSpoke;
  Json extra = Json::object();  // fields this engine does not interpret, kept as loaded
};

struct SkillEdge {
  std::string id;
  std::string from;
  std::string to;
  Json extra = Json::object();
};

struct SkillTree {
  std::vector<SkillNode> nodes;
  std::vector<SkillEdge> edges;
  LayoutKind layout = LayoutKind::Classic;
  bool layoutKindNull = true;  // stored as null (reads as classic)
  Json extra = Json::object();
};

struct ValidEdge {
  int edge;  // index into SkillTree::edges
  int from;
  int to;
};

class TreeModel {
 public:
  TreeModel() = default;
  explicit TreeModel(SkillTree tree);

  const SkillTree& data() const { return tree_; }
  void rebuild();

  LayoutKind layout() const { return tree_.layout; }
  bool isHub() const { return tree_.layout == LayoutKind::Hub; }
  int size() const { return static_cast<int>(tree_.nodes.size()); }
  const SkillNode& node(int i) const { return tree_.nodes[static_cast<std::size_t>(i)]; }
  SkillNode& node(int i) { return tree_.nodes[static_cast<std::size_t>(i)]; }
  Point pos(int i) const { return node(i).pos; }
  void setPos(int i, Point p) { node(i).pos = snap(p); node(i).hasPos = true; }

  int find(const std::string& id) const;
  bool placed(int i) const { return placed_[static_cast<std::size_t>(i)] != 0; }
  bool isCard(int i) const { return node(i).kind == NodeKind::Card; }
  bool isEndpoint(int i) const { return node(i).kind == NodeKind::Endpoint; }
  bool placedCard(int i) const { return placed(i) && isCard(i); }
  bool placedEndpoint(int i) const { return placed(i) && isEndpoint(i); }

  // Valid edges between placed nodes, in list order; adjacency by node index.
  const std::vector<ValidEdge>& validEdges() const { return valid_; }
  const std::vector<int>& out(int i) const { return out_[static_cast<std::size_t>(i)]; }
  const std::vector<int>& in(int i) const { return in_[static_cast<std::size_t>(i)]; }
  // Distinct neighbours over edges in both directions, in order of first appearance.
  const std::vector<int>& linked(int i) const { return linked_[static_cast<std::size_t>(i)]; }
  bool hasEdge(int from, int to) const;
  bool linkedEither(int a, int b) const { return hasEdge(a, b) || hasEdge(b, a); }

  // Card hierarchy: the parent when it is a present placed card, else -1.
  int parentOf(int i) const;
  void setParent(int child, int parent);
  void clearParent(int child) { node(child).parentId.clear(); }
  bool isAncestor(int ancestor, int of) const;  // walks parents of `of`, bounded
  std::vector<int> childCards(int i) const;      // placed cards whose parent is i, node order
  std::vector<int> descendants(int i) const;     // breadth-first, bounded

  // Mutators that keep the index consistent.
  int addNode(SkillNode n);
  // Adds from -> to unless that ordered pair exists; returns false when it existed.
  bool addEdge(int from, int to, const std::string& id);
  void removeEdge(int from, int to);
  void removeNodes(const std::vector<int>& indices);

  // Hub trees: the centre card and the spoke endpoints.
  int hubCentre() const;
  bool isSpoke(int i) const;
  // Over the placed cards: the only root's position, else the mean, else (0, 0).
  Point centre() const;
  // Is card a upstream of card c in the growth direction?
  bool upstream(int a, int c, Point centre) const;
  Side entrySide(Point centre, int parent) const;

 private:
  static std::uint64_t pairKey(int a, int b) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
  }
  void indexEdge(int edge);

  SkillTree tree_;
  std::unordered_map<std::string, int> byId_;
  std::vector<char> placed_;
  std::vector<ValidEdge> valid_;
  std::vector<std::vector<int>> out_, in_, linked_;
  std::unordered_set<std::uint64_t> pairs_;
};

}  // namespace vellam::skilltree
