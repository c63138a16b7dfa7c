/*
 * Tests the editing functions that act on a TreeModel: picking a link target while dragging,
 * linking on release, proximity linking, breaking and branching lines, adding, deleting and
 * copying nodes, fitting the view and hit tests. Fixture loads a tree from JSON through the loaded
 * helper, keeps a copy of its model, and supplies a NewId drawing from its own reseeded IdSource.
 * Its operator[] maps a node id to its index. Other tests start from a template Session and find
 * nodes by their coordinates with at(). Expected positions are snapped grid values, so an input of
 * -300 shows up as -280.
 */
#include <gtest/gtest.h>

#include "skilltree/editing.hpp"
#include "test_support.hpp"

namespace vellam::skilltree::test {
namespace {

// newId captures `this`, so a Fixture has to stay where it was built while its newId is used.
struct Fixture {
  TreeModel t;
  IdSource ids;
  NewId newId = [this] { return ids.next(); };
  explicit Fixture(const std::string& json) : t(loaded(json).model()) { ids.reseed(1, 9); }
  int operator[](const std::string& id) const { return t.find(id); }
};

// Classic chain R -> A -> B (cards linked directly) with B's child C.
const char* kChain = R"({"schemaVersion":2,"layoutKind":"classic-tree","nodes":[
  {"id":"r","kind":"card","name":"R","x":0,"y":0},
  {"id":"a","kind":"card","name":"A","x":0,"y":-200,"parentId":"r"},
  {"id":"b","kind":"card","name":"B","x":0,"y":-400,"parentId":"a"},
  {"id":"c","kind":"card","name":"C","x":0,"y":-600,"parentId":"b"}],
  "edges":[{"id":"1","from":"r","to":"a"},{"id":"2","from":"a","to":"b"},{"id":"3","from":"b","to":"c"}]})";

// The scale turns the screen-pixel reach into canvas units: 32 units at scale 0.5 is 16 px, which
// is inside the reach.
TEST(LinkTarget, DirectChildIsATargetDeeperDescendantsAreNot) {
  Fixture f(kChain);
  f.t.setPos(f["a"], {0, -400 + 8});  // A dragged over its child B
  EXPECT_EQ(linkTarget(f.t, f["a"], 1), f["b"]);
  f.t.setPos(f["a"], {0, -600});  // over its grandchild C
  EXPECT_EQ(linkTarget(f.t, f["a"], 1), -1);
  f.t.setPos(f["a"], {0, -400 + 32});  // 32 units from B: outside 20 px at scale 1, inside at 0.5
  EXPECT_EQ(linkTarget(f.t, f["a"], 1), -1);
  EXPECT_EQ(linkTarget(f.t, f["a"], 0.5), f["b"]);
}

TEST(LinkTarget, EndpointsWeighLessThanCards) {
  Fixture f(R"({"schemaVersion":2,"nodes":[
    {"id":"d","kind":"card","name":"D","x":0,"y":0},
    {"id":"k","kind":"card","name":"K","x":0,"y":40},
    {"id":"e","kind":"endpoint","name":"","x":0,"y":-40}],"edges":[]})");
  // D at (0, 8) is 32 units from K and 48 from E, yet E is chosen: the endpoint's weight outweighs
  // K's shorter distance.
  f.t.setPos(f["d"], {0, 8});
  // Both within reach at scale 0.2 (radius 100/90 units): the endpoint wins by its -120.
  EXPECT_EQ(linkTarget(f.t, f["d"], 0.2), f["e"]);
}

TEST(LinkOnRelease, DroppingACardOnItsChildSwapsThem) {
  Fixture f(kChain);
  // The fourth argument is A's place before the drag; after the swap A is put back there.
  const auto out = linkOnRelease(f.t, f["a"], f["b"], {0, -200}, f.newId);
  EXPECT_TRUE(out.linked);
  EXPECT_EQ(f.t.parentOf(f["b"]), f["r"]) << "the child takes the dropped card's old parent";
  EXPECT_EQ(f.t.parentOf(f["a"]), f["b"]) << "then becomes its parent";
  EXPECT_TRUE(f.t.hasEdge(f["b"], f["a"]));
  EXPECT_EQ(f.t.pos(f["a"]), (Point{0, -200})) << "the dragged card goes back";
  // A must not become its own ancestor, which means the swap leaves no cycle.
  EXPECT_FALSE(f.t.isAncestor(f["a"], f["a"]));
}

TEST(LinkOnRelease, TheSwapTurnsTheLineAroundAndHandsOverTheParentLine) {
  Fixture f(kChain);
  linkOnRelease(f.t, f["a"], f["b"], {0, -200}, f.newId);
  EXPECT_FALSE(f.t.hasEdge(f["a"], f["b"])) << "the old line A -> B is gone";
  EXPECT_TRUE(f.t.hasEdge(f["r"], f["b"]));
  EXPECT_FALSE(f.t.hasEdge(f["r"], f["a"]));
  // The three lines left are R -> B, B -> A and B -> C.
  EXPECT_EQ(f.t.validEdges().size(), 3u);
}

TEST(LinkOnRelease, DropOnTheHubCentreLinksNothing) {
  Fixture f(R"({"schemaVersion":2,"layoutKind":"hub-neural","nodes":[
    {"id":"h","kind":"card","name":"中枢","x":0,"y":0,"hubCenter":true},
    {"id":"k","kind":"card","name":"K","x":400,"y":0}],"edges":[]})");
  f.t.setPos(f["k"], {0, 0});
  // K is dropped on the hub centre with its old place (400, 0) given, yet no line is made.
  EXPECT_FALSE(linkOnRelease(f.t, f["k"], f["h"], {400, 0}, f.newId).linked);
  EXPECT_TRUE(f.t.validEdges().empty());
  EXPECT_EQ(f.t.pos(f["k"]), (Point{0, 0})) << "the node stays where it was dropped";
}

TEST(LinkOnRelease, OnAHubRootTheNearestSpokeTakesTheLink) {
  Session s = fromTemplate("hub-neural", 0, 0);
  TreeModel t = s.model();
  IdSource ids;
  // The card at (600, 600) hangs off the right spoke; it is moved onto the centre card and dropped
  // there.
  const int card = at(t, 600, 600);
  t.setPos(card, {0, 0});
  const auto out = linkOnRelease(t, card, at(t, 0, 0), {600, 600}, [&] { return ids.next(); });
  ASSERT_TRUE(out.linked);
  EXPECT_TRUE(t.isSpoke(out.from));
  EXPECT_TRUE(t.hasEdge(out.from, card));
}

TEST(Proximity, AdjacentCardsLinkAndTheOneWithoutParentBecomesTheChild) {
  Fixture f(R"({"schemaVersion":2,"nodes":[
    {"id":"r","kind":"card","name":"R","x":0,"y":400},
    {"id":"p","kind":"card","name":"P","x":0,"y":0,"parentId":"r"},
    {"id":"q","kind":"card","name":"Q","x":40,"y":0},
    {"id":"far","kind":"card","name":"F","x":40,"y":40},
    {"id":"e","kind":"endpoint","name":"","x":400,"y":400},
    {"id":"k","kind":"card","name":"K","x":400,"y":400}],
    "edges":[{"id":"1","from":"r","to":"p"}]})");
  // Q is 40 units right of P. Q has no parent and P does, so the line runs P -> Q.
  proximityLinks(f.t, f["q"], f.newId);
  EXPECT_TRUE(f.t.hasEdge(f["p"], f["q"]));
  EXPECT_EQ(f.t.parentOf(f["q"]), f["p"]);
  // P at (0, 0) and F at (40, 40) are sqrt(3200), about 56.6 units apart, which is too far.
  EXPECT_FALSE(f.t.linkedEither(f["p"], f["far"])) << "diagonal neighbours are 56 units apart";
  proximityLinks(f.t, f["e"], f.newId);
  EXPECT_TRUE(f.t.hasEdge(f["e"], f["k"]) && f.t.hasEdge(f["k"], f["e"])) << "same point: both ways";
  const auto count = f.t.validEdges().size();
  // Running the pass again on Q adds no second line between pairs that are already linked.
  proximityLinks(f.t, f["q"], f.newId);
  EXPECT_EQ(f.t.validEdges().size(), count) << "never duplicated";
}

TEST(Proximity, TheHubCentreFeedsAtMostFourSpokes) {
  Session s = fromTemplate("hub-neural", 0, 0);
  TreeModel t = s.model();
  IdSource ids;
  const NewId newId = [&] { return ids.next(); };
  const int centre = at(t, 0, 0);
  // The hub template's centre already feeds four spokes, and this endpoint is a fifth candidate at
  // the centre's own point.
  const NewNode e = addEndpoint(t, {0, 0}, newId);  // an endpoint dropped on the centre card
  proximityLinks(t, e.index, newId);
  EXPECT_TRUE(t.hasEdge(e.index, centre));
  EXPECT_FALSE(t.hasEdge(centre, e.index)) << "a fifth spoke is refused";
}

TEST(BreakLine, InTheMiddleLeavesADanglingEndpointAndAChildRoot) {
  Fixture f(kChain);
  // The break point (0, -300) snaps to (0, -280), and a new endpoint is left there on A's side.
  breakLine(f.t, f["a"], f["b"], {0, -300}, f.newId);
  const int e = at(f.t, 0, -280);  // snap(-300)
  ASSERT_GE(e, 0);
  EXPECT_TRUE(f.t.isEndpoint(e));
  EXPECT_TRUE(f.t.hasEdge(f["a"], e));
  EXPECT_FALSE(f.t.linkedEither(e, f["b"]));
  EXPECT_EQ(f.t.parentOf(f["b"]), -1);

  // From an endpoint to its card (template line): the card's parent card no longer reaches it.
  Session s = fromTemplate("classic-tree", 0, 0);
  TreeModel t = s.model();
  IdSource ids;
  // This card is fed by the endpoint at (-400, 400), which hangs off c1. The break cuts that line
  // at (-400, 280).
  const int card = at(t, -600, 200);
  breakLine(t, at(t, -400, 400), card, {-400, 280}, [&] { return ids.next(); });
  EXPECT_EQ(t.parentOf(card), -1);
  EXPECT_GE(at(t, -400, 280), 0);
}

TEST(BreakLine, AtAnEndOrACardJustRemovesTheLine) {
  Fixture f(kChain);
  // A break point at (0, -400) falls on B itself, so no endpoint is made there.
  breakLine(f.t, f["a"], f["b"], {0, -400}, f.newId);
  EXPECT_FALSE(f.t.linkedEither(f["a"], f["b"]));
  EXPECT_EQ(f.t.size(), 4);
}

TEST(InsertBranch, SplitsTheLineThroughANewEndpoint) {
  Fixture f(kChain);
  const auto n = insertBranch(f.t, f["a"], f["b"], {0, -300}, f.newId);
  ASSERT_TRUE(n && n->created);
  // kChain has no endpoints, so the only endpoint the loop finds is the one that insertBranch
  // created.
  int j = -1;
  for (int i = 0; i < f.t.size(); ++i)
    if (f.t.isEndpoint(i)) j = i;
  ASSERT_GE(j, 0);
  EXPECT_TRUE(f.t.hasEdge(f["a"], j));
  EXPECT_TRUE(f.t.hasEdge(j, f["b"]));
  EXPECT_FALSE(f.t.hasEdge(f["a"], f["b"]));
  EXPECT_TRUE(f.t.hasEdge(j, n->index));
  EXPECT_EQ(f.t.node(n->index).name, "新支点");
  EXPECT_EQ(f.t.parentOf(n->index), f["a"]);
  EXPECT_EQ(f.t.parentOf(f["b"]), f["a"]);
}

TEST(InsertBranch, RefusedOnAHubMainSpoke) {
  Session s = fromTemplate("hub-neural", 0, 0);
  const auto& t = s.model();
  // This is the line from the hub centre to its upward spoke at (0, -200).
  const int e = edgeIndex(t, at(t, 0, 0), at(t, 0, -200));
  EXPECT_NE(s.insertBranch(e, 0, -120).find("中枢主枝不可插入"), std::string::npos);
  // addChild on the hub centre card also returns a failure result.
  EXPECT_NE(s.addChild(at(t, 0, 0)).find("\"ok\":false"), std::string::npos);
}

TEST(AddNode, AnOccupiedPointSelectsTheExistingNode) {
  Fixture f(kChain);
  // (10, -190) snaps to (0, -200), which is A's point, so A is returned and created is false.
  const auto n = addCard(f.t, {10, -190}, "根支点", f.newId);
  EXPECT_FALSE(n.created);
  EXPECT_EQ(n.index, f["a"]);
  EXPECT_TRUE(addEndpoint(f.t, {0, -200}, f.newId).created) << "another kind may share the point";
}

TEST(Delete, TakesCardDescendantsAndTheirLines) {
  Fixture f(kChain);
  // Deleting A takes A, its child card B and B's child C, which is three nodes; only R is left.
  EXPECT_EQ(deletionSet(f.t, {f["a"]}).size(), 3u);
  deleteNodes(f.t, {f["a"]});
  EXPECT_EQ(f.t.size(), 1);
  EXPECT_TRUE(f.t.data().edges.empty());
}

TEST(Copy, ASelectedPairIsCopiedLinkedAndOffset) {
  Fixture f(kChain);
  const auto copies = copyNodes(f.t, {f["a"], f["b"]}, f.newId);
  ASSERT_EQ(copies.size(), 2u);
  // Each copy is shifted by (+80, +80): A at (0, -200) becomes (80, -120) and B at (0, -400)
  // becomes (80, -320).
  EXPECT_EQ(f.t.pos(copies[0]), (Point{80, -120}));
  EXPECT_EQ(f.t.pos(copies[1]), (Point{80, -320}));
  EXPECT_TRUE(f.t.hasEdge(copies[0], copies[1]));
  EXPECT_EQ(f.t.parentOf(copies[1]), copies[0]);
  EXPECT_EQ(f.t.parentOf(copies[0]), f["r"]) << "an unselected parent stays the parent";
  EXPECT_TRUE(f.t.node(copies[0]).extra.empty());
}

TEST(Fit, IgnoresDraftsWithoutCoordinates) {
  Fixture f(R"({"schemaVersion":2,"nodes":[
    {"id":"a","kind":"card","name":"A","x":0,"y":0},
    {"id":"d","kind":"card","name":"草稿","status":"draft"}],"edges":[]})");
  const auto v = fitView(f.t, 800, 600);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->scale, 2);  // 308 × 212 content: capped at 2
  EXPECT_EQ(v->offsetX, 400);
  EXPECT_EQ(v->offsetY, 300);
  // When the only node is a draft without coordinates, there is nothing to fit and no view is
  // returned.
  Fixture empty(R"({"schemaVersion":2,"nodes":[{"id":"d","kind":"card","name":"","status":"draft"}],"edges":[]})");
  EXPECT_FALSE(fitView(empty.t, 800, 600));
}

TEST(HitTests, CardsBeforeEndpointsAndMarqueeBoxes) {
  Fixture f(R"({"schemaVersion":2,"nodes":[
    {"id":"e","kind":"endpoint","name":"","x":0,"y":0},
    {"id":"c","kind":"card","name":"C","x":40,"y":0},
    {"id":"e2","kind":"endpoint","name":"","x":400,"y":0}],"edges":[{"id":"1","from":"c","to":"e2"}]})");
  // The card at x 40 spans to x 114 on the right, so its box also covers the endpoint at x 0, and
  // the card wins.
  EXPECT_EQ(hitNode(f.t, {0, 0}), f["c"]) << "the card's box covers the endpoint";
  EXPECT_EQ(hitNode(f.t, {410, 5}), f["e2"]);
  // A point 20 units below e2 misses it, so e2's hit area is smaller than 20 units.
  EXPECT_EQ(hitNode(f.t, {400, 20}), -1);
  EXPECT_EQ(marquee(f.t, {380, -20}, {500, 100}), std::vector<int>{f["e2"]});
  EXPECT_EQ(marquee(f.t, {110, -100}, {300, 100}).size(), 1u);  // the card's box reaches x 114
  const RouteCache cache = routeAll(f.t);
  // The line c -> e2 runs along y 0. A click at (250, 6) hits it, and the hit point snaps to (240,
  // 0).
  const LineHit hit = hitLine(f.t, cache, {250, 6}, 1);
  EXPECT_EQ(hit.edge, 0);
  EXPECT_EQ(hit.at, (Point{240, 0}));
  // The same x at 30 units off the line, at scale 1, misses every line.
  EXPECT_EQ(hitLine(f.t, cache, {250, 30}, 1).edge, -1);
}

}  // namespace
}  // namespace vellam::skilltree::test
