/*
 * Tests tidying, card hierarchy, re-rooting and where new children and stubs are placed. It also
 * checks the templates, both untouched and grown by hand, for crossing lines, covered nodes and
 * dangling endpoints. templateWith, isAt and move change a template's saved JSON before reloading
 * it, so the changed values pass through load as the page would store them. segments, crossings
 * and clutter inspect the routed and laid-out result, and grow adds children through
 * Session::addChild before tidying.
 */
#include <gtest/gtest.h>

#include "skilltree/hierarchy.hpp"
#include "skilltree/placement.hpp"
#include "skilltree/tidy.hpp"
#include "test_support.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>

namespace vellam::skilltree::test {
namespace {

// A template tree with some nodes changed as the page would store them.
Session templateWith(const char* kind, const std::function<void(nlohmann::json& node)>& change) {
  // The template goes through treeJson and back through load, so the edited fields are read
  // exactly as stored JSON.
  const Session s = fromTemplate(kind, 0, 0);
  auto tree = nlohmann::json::parse(s.treeJson());
  for (auto& node : tree["nodes"]) change(node);
  return loaded(tree.dump());
}

// Compares JSON numbers exactly, which works because template positions are whole grid values.
bool isAt(const nlohmann::json& n, double x, double y) { return n["x"] == x && n["y"] == y; }

// Leaves every node that is not at `from` unchanged, so the same call can run over all nodes.
void move(nlohmann::json& n, Point from, Point to) {
  if (!isAt(n, from.x, from.y)) return;
  n["x"] = to.x;
  n["y"] = to.y;
}

// Each template is tidied twice; the second pass has to change neither the tree text nor the
// routes.
TEST(Tidy, TwiceInARowChangesNothingTheSecondTime) {
  for (const char* kind : {"classic-tree", "horizontal-mind-tree", "hub-neural"}) {
    SCOPED_TRACE(kind);
    Session s = fromTemplate(kind, 0, 0);
    s.tidy(false, 0, 0);
    const std::string once = s.treeJson();
    const std::string routes = s.routesJson();
    s.tidy(false, 0, 0);
    EXPECT_EQ(s.treeJson(), once);
    EXPECT_EQ(s.routesJson(), routes);
  }
}

// Children 160 above their parent, spread by subtree breadth; endpoints re-centred between.
TEST(Tidy, ClassicPlansChildrenAboveTheParent) {
  Session s = loaded(R"({"schemaVersion":2,"layoutKind":"classic-tree","nodes":[
    {"id":"r","kind":"card","name":"R","x":0,"y":0},
    {"id":"a","kind":"card","name":"A","x":-520,"y":-40,"parentId":"r"},
    {"id":"b","kind":"card","name":"B","x":360,"y":-360,"parentId":"r"},
    {"id":"c","kind":"card","name":"C","x":800,"y":-800,"parentId":"b"},
    {"id":"d","kind":"card","name":"D","x":-800,"y":-800,"parentId":"b"},
    {"id":"e","kind":"endpoint","name":"","x":1200,"y":400}],
    "edges":[{"id":"1","from":"r","to":"a"},{"id":"2","from":"r","to":"b"},
             {"id":"3","from":"b","to":"c"},{"id":"4","from":"b","to":"e"},{"id":"5","from":"e","to":"d"}]})");
  s.tidy(false, 0, 0);
  const auto& t = s.model();
  // Children sorted by y then x: B (y -360) before A (y -40). B's subtree is 400 wide, A's 200.
  EXPECT_EQ(t.pos(byId(t, "r")), (Point{0, 0}));
  // B's 400-wide subtree and A's 200-wide one make a 600-wide row centred on R: B's centre is at
  // -300 + 200 = -100 and A's at 100 + 100 = 200.
  EXPECT_EQ(t.pos(byId(t, "b")), (Point{-80, -160}));  // snap(-100)
  EXPECT_EQ(t.pos(byId(t, "a")), (Point{200, -160}));
  // B's children are centred under B's snapped x of -80, so the row spans -280 to 120: D lands at
  // -180, which snaps to -160, and C at 20, which snaps to 40.
  EXPECT_EQ(t.pos(byId(t, "d")), (Point{-160, -320}));  // snap(-180): D came first by y
  EXPECT_EQ(t.pos(byId(t, "c")), (Point{40, -320}));
  // This is the midpoint of B (-80, -160) and D (-160, -320), which is (-120, -240).
  EXPECT_EQ(t.pos(byId(t, "e")), (Point{-120, -240}));  // midway between B and D
}

TEST(Tidy, LockedCardKeepsItsPlaceAndItsChildrenFollowIt) {
  // In the classic template the card at (0, 0) is c2. It is locked and moved to (400, -120), and
  // the endpoint at (200, 0) below it is pinned.
  Session s = templateWith("classic-tree", [](nlohmann::json& n) {
    if (isAt(n, 0, 0)) n["layoutLocked"] = true;
    move(n, {0, 0}, {400, -120});
    if (isAt(n, 200, 0)) n["pinned"] = true;
  });
  s.tidy(false, 0, 0);
  const auto& t = s.model();
  const int c2 = at(t, 400, -120);
  ASSERT_GE(c2, 0) << "the locked card stayed";
  const auto kids = t.childCards(c2);
  ASSERT_EQ(kids.size(), 2u);
  // The locked card's y is -120, so its children sit at -120 - 160 = -280.
  for (int k : kids) EXPECT_EQ(t.pos(k).y, -280);  // 160 above the locked card
  EXPECT_GE(at(t, 200, 0), 0) << "the pinned endpoint stayed";
  EXPECT_TRUE(t.node(c2).layoutLocked);

  s.tidy(true, 0, 0);  // "全部重排" moves it and clears the marks
  for (int i = 0; i < s.model().size(); ++i) {
    EXPECT_FALSE(s.model().node(i).layoutLocked);
    EXPECT_FALSE(s.model().node(i).pinned);
  }
  EXPECT_LT(at(s.model(), 400, -120), 0);
}

TEST(Tidy, SeveralRootsSpreadAroundTheViewCentre) {
  Session s = loaded(R"({"schemaVersion":2,"layoutKind":"classic-tree","nodes":[
    {"id":"a","kind":"card","name":"A","x":0,"y":0},{"id":"b","kind":"card","name":"B","x":800,"y":400}],
    "edges":[]})");
  s.tidy(false, 400, 200);
  const auto& t = s.model();
  // Bottom-first: B (y 400) is root 0.
  EXPECT_EQ(t.pos(byId(t, "b")), (Point{200, 600}));
  EXPECT_EQ(t.pos(byId(t, "a")), (Point{600, 600}));
}

// A horizontal tree grows rightwards: its roots stack downwards, each subtree in its own band.
TEST(Tidy, HorizontalRootsStackAcrossTheGrowthDirection) {
  Session s = loaded(R"({"schemaVersion":2,"layoutKind":"horizontal-mind-tree","nodes":[
    {"id":"a","kind":"card","name":"A","x":0,"y":0},{"id":"b","kind":"card","name":"B","x":400,"y":0},
    {"id":"a1","kind":"card","name":"","x":200,"y":-400,"parentId":"a"},
    {"id":"a2","kind":"card","name":"","x":200,"y":-200,"parentId":"a"},
    {"id":"a3","kind":"card","name":"","x":200,"y":0,"parentId":"a"},
    {"id":"a4","kind":"card","name":"","x":200,"y":200,"parentId":"a"},
    {"id":"b1","kind":"card","name":"","x":600,"y":0,"parentId":"b"}],
    "edges":[{"id":"1","from":"a","to":"a1"},{"id":"2","from":"a","to":"a2"},{"id":"3","from":"a","to":"a3"},
             {"id":"4","from":"a","to":"a4"},{"id":"5","from":"b","to":"b1"}]})");
  s.tidy(false, 400, 200);
  const auto& t = s.model();
  EXPECT_EQ(t.pos(byId(t, "a")).x, 400);
  EXPECT_EQ(t.pos(byId(t, "b")).x, 400);
  // A's subtree is 480 high (four children of 120), B's takes the root spacing of 400.
  EXPECT_EQ(t.pos(byId(t, "b")).y - t.pos(byId(t, "a")).y, 440);
  double lowestOfA = -1e9;
  for (const char* id : {"a1", "a2", "a3", "a4"}) lowestOfA = std::max(lowestOfA, t.pos(byId(t, id)).y);
  // B's child has to sit wholly below A's lowest child, card height included, so the two bands do
  // not overlap.
  EXPECT_LT(lowestOfA + kCardH, t.pos(byId(t, "b1")).y);
}

TEST(Tidy, HubMovesOnlySpokesEndpointsAndFans) {
  Session s = templateWith("hub-neural", [](nlohmann::json& n) {
    move(n, {0, -200}, {40, -320});    // a spoke out of place
    move(n, {0, -600}, {120, -720});   // a card on its own
    move(n, {-600, 600}, {-640, 680});
  });
  s.tidy(false, 0, 0);
  const auto& t = s.model();
  // The spoke moved to (40, -320) is pulled back to its fixed place above the centre.
  EXPECT_GE(at(t, 0, -200), 0) << "the spoke is back 200 above the centre";
  EXPECT_GE(at(t, 120, -720), 0) << "a card outside any fan stays";
  EXPECT_GE(at(t, -640, 680), 0) << "so does a card whose endpoint feeds no fan";
  EXPECT_GE(at(t, -600, -600), 0);
}

TEST(Hierarchy, ParentsComeThroughDownstreamEndpoints) {
  Session s = loaded(R"({"schemaVersion":2,"layoutKind":"horizontal-mind-tree","nodes":[
    {"id":"a","kind":"card","name":"A","x":0,"y":0},
    {"id":"e","kind":"endpoint","name":"","x":200,"y":0},
    {"id":"f","kind":"endpoint","name":"","x":200,"y":200},
    {"id":"b","kind":"card","name":"B","x":400,"y":200},
    {"id":"g","kind":"endpoint","name":"","x":-200,"y":0},
    {"id":"c","kind":"card","name":"C","x":-400,"y":0}],
    "edges":[{"id":"1","from":"a","to":"e"},{"id":"2","from":"e","to":"f"},{"id":"3","from":"f","to":"b"},
             {"id":"4","from":"a","to":"g"},{"id":"5","from":"g","to":"c"}]})");
  const auto& t = s.model();
  // B is reached from A through the endpoints e and f, so A is B's parent card.
  EXPECT_EQ(t.parentOf(byId(t, "b")), byId(t, "a"));
  EXPECT_EQ(t.parentOf(byId(t, "a")), byId(t, "c")) << "C lies upstream of A across g";
  EXPECT_EQ(t.parentOf(byId(t, "c")), -1);
}

TEST(ReRoot, ChoosesTheLowestCardAndKeepsDirectCardLinks) {
  Session s = loaded(R"({"schemaVersion":2,"layoutKind":"classic-tree","nodes":[
    {"id":"top","kind":"card","name":"T","x":0,"y":-400,"parentId":"low"},
    {"id":"low","kind":"card","name":"L","x":0,"y":0},
    {"id":"e","kind":"endpoint","name":"","x":0,"y":-200},
    {"id":"side","kind":"card","name":"S","x":400,"y":-400}],
    "edges":[{"id":"1","from":"top","to":"e"},{"id":"2","from":"e","to":"low"},{"id":"3","from":"top","to":"side"}]})");
  TreeModel t = s.model();
  reRoot(t);
  // `low` has the largest y and becomes the root, even though its stored data gave `top` as a
  // child of `low`.
  EXPECT_EQ(t.parentOf(t.find("low")), -1);
  EXPECT_EQ(t.parentOf(t.find("top")), t.find("low"));
  // The direct top -> side line keeps side under top.
  EXPECT_EQ(t.parentOf(t.find("side")), t.find("top"));
}

TEST(Placement, ChildOffsetsAndStubs) {
  const Session c = fromTemplate("classic-tree", 0, 0);
  const auto& t = c.model();
  // These are the expected points for a new child card and for a new endpoint stub, read from
  // template cards found by their coordinates.
  EXPECT_EQ(childOffset(t, at(t, -400, 0)), (Point{-400, -80}));  // leaf card: straight up
  EXPECT_EQ(childOffset(t, at(t, 0, 0)), (Point{200, 0}));        // two children: fan 2×200/2, first child's dy
  EXPECT_EQ(stubPosition(t, at(t, -200, 0)), (Point{-200, -40}));
  const Session h = fromTemplate("horizontal-mind-tree", 0, 0);
  const auto& ht = h.model();
  EXPECT_EQ(childOffset(ht, at(ht, 1000, 200)), (Point{1080, 200}));
  EXPECT_EQ(stubPosition(ht, at(ht, 800, 200)), (Point{880, 240}));  // two links: o = +40
  const Session hub = fromTemplate("hub-neural", 0, 0);
  const auto& hb = hub.model();
  EXPECT_EQ(childOffset(hb, at(hb, 600, 0)), (Point{680, 0}));
  EXPECT_EQ(stubPosition(hb, at(hb, 0, 200)), (Point{40, 240}));  // k=2 → o=+40 across a "down" spoke
}

// The three templates grown by hand and tidied: new children land on free grid points, and after
// 整理布局 and 全部重排 no two lines cross, no card covers another node and no endpoint dangles.
struct Seg {
  // One straight piece of a routed line, tagged with the index of its edge.
  Point a, b;
  int edge;
};

// Only valid edges are routed, and zero-length pieces between repeated points are skipped.
std::vector<Seg> segments(const Session& s) {
  std::vector<Seg> out;
  const TreeModel& t = s.model();
  for (const auto& ve : t.validEdges()) {
    const Route r = routeFor(t, s.cache(), ve.from, ve.to);
    for (std::size_t k = 1; k < r.size(); ++k)
      if (!(r[k - 1] == r[k])) out.push_back({r[k - 1], r[k], ve.edge});
  }
  return out;
}

// Two lines that meet where neither of them starts or ends: a crossing, a line running through
// another one's corner or along it. Lines that share a node may meet and share a bus, and so may
// the lines into children of one parent card.
std::vector<std::string> crossings(const Session& s) {
  const TreeModel& t = s.model();
  // Two edges count as related if they share any end node, or if their target nodes have the same
  // parent card.
  auto related = [&](int e1, int e2) {
    const auto& a = t.data().edges[static_cast<std::size_t>(e1)];
    const auto& b = t.data().edges[static_cast<std::size_t>(e2)];
    if (a.from == b.from || a.from == b.to || a.to == b.from || a.to == b.to) return true;
    const int pa = t.parentOf(t.find(a.to)), pb = t.parentOf(t.find(b.to));
    return pa >= 0 && pa == pb;
  };
  auto within = [](double v, double a, double b) { return v >= std::min(a, b) && v <= std::max(a, b); };
  std::vector<std::string> found;
  const auto segs = segments(s);
  for (std::size_t i = 0; i < segs.size(); ++i)
    for (std::size_t j = i + 1; j < segs.size(); ++j) {
      const Seg& p = segs[i];
      const Seg& q = segs[j];
      if (p.edge == q.edge || related(p.edge, q.edge)) continue;
      // The test treats every piece as axis-aligned: a piece is horizontal if its ends share y,
      // and otherwise vertical.
      const bool ph = p.a.y == p.b.y, qh = q.a.y == q.b.y;
      bool meet = false;
      // A horizontal and a vertical piece meet when the vertical's x lies in the horizontal span
      // and the horizontal's y lies in the vertical span, ends included.
      if (ph != qh) {
        const Seg& h = ph ? p : q;
        const Seg& v = ph ? q : p;
        meet = within(v.a.x, h.a.x, h.b.x) && within(h.a.y, v.a.y, v.b.y);
      } else if (ph) {
        // Pieces on the same line meet only if they overlap by a positive length: x spans 0..40
        // and 40..80 give min(40, 80) = 40, which is not greater than max(0, 40) = 40.
        meet = p.a.y == q.a.y && std::min(std::max(p.a.x, p.b.x), std::max(q.a.x, q.b.x)) >
                                     std::max(std::min(p.a.x, p.b.x), std::min(q.a.x, q.b.x));
      } else {
        meet = p.a.x == q.a.x && std::min(std::max(p.a.y, p.b.y), std::max(q.a.y, q.b.y)) >
                                     std::max(std::min(p.a.y, p.b.y), std::min(q.a.y, q.b.y));
      }
      if (meet) found.push_back("edge " + std::to_string(p.edge) + " meets edge " + std::to_string(q.edge));
    }
  return found;
}

// A card box covering another card's box or an endpoint's centre; an endpoint with one link.
std::vector<std::string> clutter(const TreeModel& t) {
  // Only placed nodes are checked. An endpoint with fewer than two links is a stub.
  std::vector<std::string> found;
  for (int i = 0; i < t.size(); ++i) {
    if (!t.placed(i)) continue;
    const Point pi = t.pos(i);
    if (t.isEndpoint(i) && t.linked(i).size() < 2)
      found.push_back("stub endpoint at (" + std::to_string(pi.x) + ", " + std::to_string(pi.y) + ")");
    if (!t.isCard(i)) continue;
    for (int j = 0; j < t.size(); ++j) {
      if (j == i || !t.placed(j)) continue;
      const Point pj = t.pos(j);
      // An endpoint counts as a zero-size box, so only its centre can be covered.
      const double w = t.isCard(j) ? kCardW : 0, h = t.isCard(j) ? kCardH : 0;
      // The i < j rule reports each overlapping pair of cards once; a card covering an endpoint is
      // always reported.
      if (std::fabs(pi.x - pj.x) < (kCardW + w) / 2 && std::fabs(pi.y - pj.y) < (kCardH + h) / 2 && (t.isEndpoint(j) || i < j))
        found.push_back("card at (" + std::to_string(pi.x) + ", " + std::to_string(pi.y) + ") covers node at (" +
                        std::to_string(pj.x) + ", " + std::to_string(pj.y) + ")");
    }
  }
  return found;
}

// Nothing found gives "", so one EXPECT_EQ against "" prints every finding at once.
std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += x + "\n";
  return s;
}

// Adds a child to every template card (the hub centre excepted) and a second one to the root.
void grow(Session& s) {
  // t is a reference to the live model, so the positions and sizes read later reflect the children
  // already added.
  const TreeModel& t = s.model();
  const int n = t.size();
  std::vector<int> cards;
  for (int i = 0; i < n; ++i)
    if (t.placedCard(i) && i != t.hubCentre()) cards.push_back(i);
  for (int c : cards) {
    SCOPED_TRACE("child of (" + std::to_string(t.pos(c).x) + ", " + std::to_string(t.pos(c).y) + ")");
    const Point parent = t.pos(c);
    const std::string r = s.addChild(c);
    ASSERT_NE(r.find("\"ok\":true"), std::string::npos) << r;
    // The new card is taken to be the last node in the list.
    const int added = s.model().size() - 1;
    ASSERT_GT(added, n - 1) << "no card was added: " << r;
    const Point p = s.model().pos(added);
    EXPECT_FALSE(p == parent);
    for (int j = 0; j < added; ++j)
      if (s.model().placedEndpoint(j)) { EXPECT_FALSE(s.model().pos(j) == p) << "landed on an endpoint"; }
  }
  // cards.front() is the first card the template built: the root in classic and horizontal, and
  // the upward spoke's card in the hub, where the centre is left out.
  s.addChild(cards.front());
}

// Each template is grown and then tidied both ways: partly with full false and fully with full
// true, around the view centre (320, 220).
TEST(TemplateGrowth, TidiedTemplatesWithAddedChildrenHaveNoCrossingsOrStubs) {
  for (const char* kind : {"classic-tree", "horizontal-mind-tree", "hub-neural"}) {
    for (const bool full : {false, true}) {
      SCOPED_TRACE(std::string(kind) + (full ? " 全部重排" : " 整理布局"));
      Session s = fromTemplate(kind);
      grow(s);
      s.tidy(full, 320, 220);
      EXPECT_EQ(joined(crossings(s)), "");
      EXPECT_EQ(joined(clutter(s.model())), "");
    }
  }
}

// The templates are checked as built, and then again after each kind of tidy on the same session.
TEST(TemplateGrowth, UntouchedTemplatesAreClean) {
  for (const char* kind : {"classic-tree", "horizontal-mind-tree", "hub-neural"}) {
    SCOPED_TRACE(kind);
    Session s = fromTemplate(kind);
    EXPECT_EQ(joined(crossings(s)), "");
    EXPECT_EQ(joined(clutter(s.model())), "");
    for (const bool full : {false, true}) {
      s.tidy(full, 320, 220);
      EXPECT_EQ(joined(crossings(s)), "");
      EXPECT_EQ(joined(clutter(s.model())), "");
    }
  }
}

}  // namespace
}  // namespace vellam::skilltree::test
