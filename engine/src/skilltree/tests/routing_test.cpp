#include <gtest/gtest.h>

#include "skilltree/routing.hpp"
#include "test_support.hpp"

namespace vellam::skilltree::test {
namespace {

TEST(RouteValidity, SidesAndOrthogonality) {
  const struct {
    Route r;
    Point e;
    Side ss, es;
    bool valid;
  } cases[] = {
      {{{0, -26}, {0, -174}}, {0, -174}, Side::Top, Side::Bottom, true},
      {{{0, -26}, {0, 40}}, {0, 40}, Side::Top, Side::None, false},          // leaves top going down
      {{{0, 0}, {40, 40}}, {40, 40}, Side::None, Side::None, false},         // diagonal
      {{{0, 0}, {0, 0}}, {0, 0}, Side::None, Side::None, false},             // one point after dedupe
      {{{74, 0}, {200, 0}, {200, 120}}, {200, 120}, Side::Right, Side::None, true},
      {{{74, 0}, {200, 0}}, {200, 40}, Side::Right, Side::None, false},      // misses the end
      {{{0, 0}, {-100, 0}}, {-100, 0}, Side::None, Side::Right, true},       // into a right side from the right
      {{{0, 0}, {100, 0}}, {100, 0}, Side::None, Side::Right, false},
  };
  for (const auto& c : cases) EXPECT_EQ(routeValid(c.r, c.e, c.ss, c.es), c.valid) << routeKey(c.r);
}

// Four level routes tie on every score; the key order of the Chinese locale picks "-120".
TEST(BestCandidate, FullTieGoesToTheFirstKeyInCollationOrder) {
  const auto r = bestCandidate({0, -26}, Side::Top, {200, -174}, Side::Bottom, 0, 0, nullptr);
  ASSERT_TRUE(r);
  EXPECT_EQ(routeKey(*r), "0,-26|0,-120|200,-120|200,-174");
}

TEST(BestCandidate, AvoidsOverlapWithRoutedSegments) {
  RoutedSegments routed;
  routed.add({{0, -120}, {200, -120}});
  const auto r = bestCandidate({0, -26}, Side::Top, {200, -174}, Side::Bottom, 0, 0, &routed);
  ASSERT_TRUE(r);
  EXPECT_EQ(routeKey(*r), "0,-26|0,-160|200,-160|200,-174");
  EXPECT_EQ(routed.overlap({50, -120}, {300, -120}), 150);
  EXPECT_EQ(routed.crossings({100, -200}, {100, 0}), 1);
  EXPECT_EQ(routed.crossings({0, -200}, {0, 0}), 0);  // touching an end is no crossing
}

TEST(BestCandidate, PrefersFewerBendsThenShorter) {
  const auto l = bestCandidate({74, 0}, Side::Right, {200, 120}, Side::None, 0, 0, nullptr);
  ASSERT_TRUE(l);
  EXPECT_EQ(routeKey(*l), "74,0|200,0|200,120");
}

// Two endpoints above one card share its top side: the second line is scored against the
// first and leaves it after the shortest shared stretch.
TEST(RouteAll, LaterLinesAreScoredAgainstEarlierOnes) {
  const Session s = loaded(R"({"schemaVersion":2,"layoutKind":"classic-tree","nodes":[
    {"id":"p","kind":"card","name":"P","x":0,"y":0},
    {"id":"a","kind":"endpoint","name":"","x":-80,"y":-200},
    {"id":"b","kind":"endpoint","name":"","x":80,"y":-200}],
    "edges":[{"id":"1","from":"p","to":"a"},{"id":"2","from":"p","to":"b"}]})");
  const auto& t = s.model();
  EXPECT_EQ(routeText(s, byId(t, "p"), byId(t, "a")), "0,-26|0,-200|-80,-200");
  EXPECT_EQ(routeText(s, byId(t, "p"), byId(t, "b")), "0,-26|0,-40|80,-40|80,-200");
}

// A fan of three cards is entered from below over one bus line a grid step under the lowest entry.
TEST(RouteAll, FanEntriesShareABus) {
  const Session s = loaded(R"({"schemaVersion":2,"layoutKind":"classic-tree","nodes":[
    {"id":"p","kind":"card","name":"P","x":0,"y":0},
    {"id":"l","kind":"card","name":"L","x":-200,"y":-200,"parentId":"p"},
    {"id":"m","kind":"card","name":"M","x":0,"y":-200,"parentId":"p"},
    {"id":"r","kind":"card","name":"R","x":240,"y":-200,"parentId":"p"}],
    "edges":[{"id":"1","from":"p","to":"l"},{"id":"2","from":"p","to":"m"},{"id":"3","from":"p","to":"r"}]})");
  const auto& t = s.model();
  const int p = byId(t, "p");
  EXPECT_EQ(routeText(s, p, byId(t, "m")), "0,-26|0,-174");
  EXPECT_EQ(routeText(s, p, byId(t, "l")), "0,-26|0,-120|-200,-120|-200,-174");
  EXPECT_EQ(routeText(s, p, byId(t, "r")), "0,-26|0,-120|240,-120|240,-174");
}

TEST(RouteAll, GrowthSidesOfTheTemplates) {
  const Session classic = fromTemplate("classic-tree", 0, 0);
  const auto& c = classic.model();
  // From the second card to the endpoint 400 to its left: out of the card's left side; from
  // that endpoint to the card above it: into that card from below.
  EXPECT_EQ(routeText(classic, at(c, 0, 400), at(c, -400, 400)).substr(0, 7), "-74,400");
  const Route up = routeFor(c, classic.cache(), at(c, -400, 400), at(c, -600, 200));
  EXPECT_EQ(up.back(), (Point{-600, 226}));
  EXPECT_GT(up[up.size() - 2].y, up.back().y);

  const Session h = fromTemplate("horizontal-mind-tree", 0, 0);
  const auto& t = h.model();
  for (const auto& ve : t.validEdges()) {
    if (!t.isCard(ve.to)) continue;
    const Route r = routeFor(t, h.cache(), ve.from, ve.to);
    EXPECT_EQ(r.back().x, t.pos(ve.to).x - 74) << "child cards are entered from the left";
    EXPECT_LT(r[r.size() - 2].x, r.back().x);
  }
  EXPECT_EQ(routeText(h, at(t, 400, 0), at(t, 600, 0)).substr(0, 5), "474,0");  // parent's right side
}

}  // namespace
}  // namespace vellam::skilltree::test
