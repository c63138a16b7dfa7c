/*
 * Builds the starting tree for each layout kind around one snapped centre point. templateNodes
 * makes an empty tree tagged with the chosen kind, wraps it in a Builder and hands it to one of
 * three shape functions, which place cards and endpoints at fixed offsets from the centre. Builder
 * appends each node with a fresh id and a snapped position, links it from an earlier node, and
 * keeps each node's nearest card ancestor so a new card's parentId names that card even when the
 * link runs through endpoints. Nodes must be added parent-first, because each call reads the
 * `from` node already in the list.
 */
#include "skilltree/templates.hpp"

#include <array>

namespace vellam::skilltree {

namespace {

// Appends to one tree in parent-first order. cardAncestor_ runs parallel to t_.nodes, one entry
// per node, so it lines up only when the tree starts empty, as templateNodes gives it.
class Builder {
 public:
  Builder(SkillTree& t, const NewId& newId) : t_(t), newId_(newId) {}

  // Returns the new node's index; pass -1 as `from` for a root with no incoming line.
  int card(Point p, int from, std::string name = {}) { return add(NodeKind::Card, p, from, std::move(name)); }
  int endpoint(Point p, int from) { return add(NodeKind::Endpoint, p, from, {}); }

 private:
  // A node linked from another takes two ids, one for itself and then one for its edge, in that
  // order.
  int add(NodeKind kind, Point p, int from, std::string name) {
    SkillNode n;
    n.id = newId_();
    n.kind = kind;
    n.name = std::move(name);
    n.pos = snap(p);
    n.hasPos = true;
    const int index = static_cast<int>(t_.nodes.size());
    if (from >= 0) {
      t_.edges.push_back({newId_(), t_.nodes[static_cast<std::size_t>(from)].id, n.id, Json::object()});
      // A card source is itself the ancestor; an endpoint passes on its own recorded ancestor, so
      // card r -> endpoint e -> card c gives c the parent r.
      cardAncestor_.push_back(t_.nodes[static_cast<std::size_t>(from)].kind == NodeKind::Card
                                  ? from
                                  : cardAncestor_[static_cast<std::size_t>(from)]);
    } else {
      cardAncestor_.push_back(-1);
    }
    // Endpoints get an ancestor entry too, only so that cards hung below them can inherit it.
    const int parent = cardAncestor_.back();
    if (kind == NodeKind::Card && parent >= 0) n.parentId = t_.nodes[static_cast<std::size_t>(parent)].id;
    t_.nodes.push_back(std::move(n));
    return index;
  }

  SkillTree& t_;
  const NewId& newId_;
  std::vector<int> cardAncestor_;
};

// The root sits lowest (y + 800) and the trunk climbs by 200 per step through endpoints to c1 and
// c2. Each card gets a pair of side cards: c1's are 600 out, c2's are 400 out.
void classic(Builder& b, double x, double y) {
  const int r = b.card({x, y + 800}, -1);
  const int c1 = b.card({x, y + 400}, b.endpoint({x, y + 600}, r));
  b.card({x - 600, y + 200}, b.endpoint({x - 400, y + 400}, c1));
  b.card({x + 600, y + 200}, b.endpoint({x + 400, y + 400}, c1));
  const int c2 = b.card({x, y}, b.endpoint({x, y + 200}, c1));
  b.card({x - 400, y}, b.endpoint({x - 200, y}, c2));
  b.card({x + 400, y}, b.endpoint({x + 200, y}, c2));
}

// The centre card is flagged as the hub centre. Four endpoints 200 out carry their direction, each
// with a card 600 out.
void hub(SkillTree& t, Builder& b, double x, double y) {
  const int h = b.card({x, y}, -1, "中枢");
  t.nodes[static_cast<std::size_t>(h)].hubCenter = true;
  struct Spoke { Dir dir; Point at; Point card; };
  const std::array<Spoke, 4> spokes{{{Dir::Up, {x, y - 200}, {x, y - 600}},
                                     {Dir::Down, {x, y + 200}, {x, y + 600}},
                                     {Dir::Left, {x - 200, y}, {x - 600, y}},
                                     {Dir::Right, {x + 200, y}, {x + 600, y}}}};
  // The spokes run Up, Down, Left, Right, so ends[2] and ends[3] are the left and right spokes,
  // which get the four corner branches below.
  std::array<int, 4> ends{};
  for (std::size_t i = 0; i < spokes.size(); ++i) {
    ends[i] = b.endpoint(spokes[i].at, h);
    t.nodes[static_cast<std::size_t>(ends[i])].hubSpoke = spokes[i].dir;
    b.card(spokes[i].card, ends[i]);
  }
  b.card({x - 600, y - 600}, b.endpoint({x - 400, y - 200}, ends[2]));
  b.card({x - 600, y + 600}, b.endpoint({x - 400, y + 200}, ends[2]));
  b.card({x + 600, y - 600}, b.endpoint({x + 400, y - 200}, ends[3]));
  b.card({x + 600, y + 600}, b.endpoint({x + 400, y + 200}, ends[3]));
}

// The tree grows rightwards from the root: c1 at +400 and c2 at +800, each with an upper and a
// lower side card.
void horizontal(Builder& b, double x, double y) {
  const int r = b.card({x, y}, -1);
  const int c1 = b.card({x + 400, y}, b.endpoint({x + 200, y}, r));
  b.card({x + 600, y - 400}, b.endpoint({x + 400, y - 200}, c1));
  b.card({x + 600, y + 400}, b.endpoint({x + 400, y + 200}, c1));
  const int c2 = b.card({x + 800, y}, b.endpoint({x + 600, y}, c1));
  b.card({x + 1000, y - 200}, b.endpoint({x + 800, y - 200}, c2));
  b.card({x + 1000, y + 200}, b.endpoint({x + 800, y + 200}, c2));
}

}  // namespace

SkillTree templateNodes(LayoutKind kind, Point centre, const NewId& newId) {
  SkillTree t;
  t.layout = kind;
  t.layoutKindNull = false;
  // The centre is snapped once, and every template offset is a multiple of 200, so all points stay
  // on the same grid.
  const Point c = snap(centre);
  Builder b(t, newId);
  // There is no default case, so a kind outside the three returns a tree with its kind set and no
  // nodes.
  switch (kind) {
    case LayoutKind::Classic: classic(b, c.x, c.y); break;
    case LayoutKind::Hub: hub(t, b, c.x, c.y); break;
    case LayoutKind::Horizontal: horizontal(b, c.x, c.y); break;
  }
  return t;
}

}  // namespace vellam::skilltree
