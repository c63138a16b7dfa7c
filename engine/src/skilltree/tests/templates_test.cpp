/*
 * Checks the exact output of each template placed at the origin against a table. For each kind,
 * the table holds its card and endpoint counts and every link with its routed line. The tests
 * compare node counts, names and lock flags, links and route strings, card parents derived through
 * endpoints, hub spokes, and how a template's centre is snapped or defaulted.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "skilltree/hierarchy.hpp"
#include "test_support.hpp"

namespace vellam::skilltree::test {
namespace {

// Describes one expected link between the nodes at two positions. The route is given as its
// routeKey text; card ends sit 74 out on the x sides or 26 out on the y sides.
struct Line {
  Point from;
  Point to;
  const char* route;
};

// Describes one template's expected node counts and its complete list of links.
struct TemplateCase {
  const char* kind;
  int cards;
  int endpoints;
  std::vector<Line> lines;
};

// Every node of each template (around the origin), each link and its routed line.
const std::vector<TemplateCase> kTemplates = {
    {"classic-tree", 7, 6,
        {
         {{0, 800}, {0, 600}, "0,774|0,600"},
         {{0, 600}, {0, 400}, "0,600|0,426"},
         {{0, 400}, {-400, 400}, "-74,400|-400,400"},
         {{-400, 400}, {-600, 200}, "-400,400|-400,280|-600,280|-600,226"},
         {{0, 400}, {400, 400}, "74,400|400,400"},
         {{400, 400}, {600, 200}, "400,400|400,280|600,280|600,226"},
         {{0, 400}, {0, 200}, "0,374|0,200"},
         {{0, 200}, {0, 0}, "0,200|0,26"},
         {{0, 0}, {-200, 0}, "-74,0|-200,0"},
         {{-200, 0}, {-400, 0}, "-200,0|-326,0"},
         {{0, 0}, {200, 0}, "74,0|200,0"},
         {{200, 0}, {400, 0}, "200,0|326,0"},
        }},
    {"hub-neural", 9, 8,
        {
         {{0, 0}, {0, -200}, "0,-26|0,-200"},
         {{0, -200}, {0, -600}, "0,-200|0,-574"},
         {{0, 0}, {0, 200}, "0,26|0,200"},
         {{0, 200}, {0, 600}, "0,200|0,574"},
         {{0, 0}, {-200, 0}, "-74,0|-200,0"},
         {{-200, 0}, {-600, 0}, "-200,0|-526,0"},
         {{0, 0}, {200, 0}, "74,0|200,0"},
         {{200, 0}, {600, 0}, "200,0|526,0"},
         {{-200, 0}, {-400, -200}, "-200,0|-200,-200|-400,-200"},
         {{-400, -200}, {-600, -600}, "-400,-200|-480,-200|-480,-600|-526,-600"},
         {{-200, 0}, {-400, 200}, "-200,0|-200,200|-400,200"},
         {{-400, 200}, {-600, 600}, "-400,200|-480,200|-480,600|-526,600"},
         {{200, 0}, {400, -200}, "200,0|200,-200|400,-200"},
         {{400, -200}, {600, -600}, "400,-200|480,-200|480,-600|526,-600"},
         {{200, 0}, {400, 200}, "200,0|200,200|400,200"},
         {{400, 200}, {600, 600}, "400,200|480,200|480,600|526,600"},
        }},
    {"horizontal-mind-tree", 7, 6,
        {
         {{0, 0}, {200, 0}, "74,0|200,0"},
         {{200, 0}, {400, 0}, "200,0|326,0"},
         {{400, 0}, {400, -200}, "400,-26|400,-200"},
         {{400, -200}, {600, -400}, "400,-200|480,-200|480,-400|526,-400"},
         {{400, 0}, {400, 200}, "400,26|400,200"},
         {{400, 200}, {600, 400}, "400,200|480,200|480,400|526,400"},
         {{400, 0}, {600, 0}, "474,0|600,0"},
         {{600, 0}, {800, 0}, "600,0|726,0"},
         {{800, 0}, {800, -200}, "800,-26|800,-200"},
         {{800, -200}, {1000, -200}, "800,-200|926,-200"},
         {{800, 0}, {800, 200}, "800,26|800,200"},
         {{800, 200}, {1000, 200}, "800,200|926,200"},
        }},
};

// The table must list every link, because the number of valid edges has to equal the number of
// table lines.
TEST(Templates, EveryNodeLinkAndRoute) {
  for (const auto& tc : kTemplates) {
    SCOPED_TRACE(tc.kind);
    const Session s = fromTemplate(tc.kind, 0, 0);
    const TreeModel& t = s.model();
    int cards = 0, endpoints = 0;
    for (int i = 0; i < t.size(); ++i) {
      (t.isCard(i) ? cards : endpoints)++;
      EXPECT_FALSE(t.node(i).layoutLocked);
      // Only the hub-centre node carries a name; every other template node is unnamed.
      EXPECT_EQ(t.node(i).name, t.node(i).hubCenter ? "中枢" : "");
    }
    EXPECT_EQ(cards, tc.cards);
    EXPECT_EQ(endpoints, tc.endpoints);
    ASSERT_EQ(t.validEdges().size(), tc.lines.size());
    for (const auto& line : tc.lines) {
      const int a = at(t, line.from.x, line.from.y), b = at(t, line.to.x, line.to.y);
      ASSERT_GE(a, 0) << line.from.x << "," << line.from.y;
      ASSERT_GE(b, 0) << line.to.x << "," << line.to.y;
      EXPECT_TRUE(t.hasEdge(a, b)) << line.route;
      EXPECT_EQ(routeText(s, a, b), line.route);
      EXPECT_TRUE(s.cache().count(edgeKey(t, a, b)));
    }
  }
}

// Card parents are the nearest card ancestor along the template's links; endpoints have none.
TEST(Templates, ParentsFollowTheLinksThroughEndpoints) {
  for (const auto& tc : kTemplates) {
    SCOPED_TRACE(tc.kind);
    Session s = fromTemplate(tc.kind, 0, 0);
    const TreeModel& t = s.model();
    for (int i = 0; i < t.size(); ++i) {
      if (t.isEndpoint(i)) {
        EXPECT_TRUE(t.node(i).parentId.empty());
        continue;
      }
      int up = t.in(i).empty() ? -1 : t.in(i).front();
      while (up >= 0 && t.isEndpoint(up)) up = t.in(up).empty() ? -1 : t.in(up).front();
      EXPECT_EQ(t.parentOf(i), up) << t.pos(i).x << "," << t.pos(i).y;
    }
    TreeModel copy = t;
    EXPECT_FALSE(recomputeHierarchy(copy)) << "the derived hierarchy already holds";
  }
}

// Spoke directions use screen axes, where negative y is Up.
TEST(Templates, HubSpokesAndCentre) {
  const Session s = fromTemplate("hub-neural", 0, 0);
  const TreeModel& t = s.model();
  EXPECT_EQ(t.hubCentre(), at(t, 0, 0));
  const std::map<std::pair<double, double>, Dir> spokes = {
      {{0, -200}, Dir::Up}, {{0, 200}, Dir::Down}, {{-200, 0}, Dir::Left}, {{200, 0}, Dir::Right}};
  for (const auto& [p, d] : spokes) {
    const int e = at(t, p.first, p.second);
    ASSERT_TRUE(t.node(e).hubSpoke.has_value());
    EXPECT_EQ(*t.node(e).hubSpoke, d);
  }
}

// A NaN centre x makes applyTemplate fall back to a default that puts the root at (320, 240). An
// unknown kind reports ok:false.
TEST(Templates, CentreIsSnappedAndDefaultsBeforeTheCanvasExists) {
  const Session s = fromTemplate("classic-tree", 330, 220);  // snaps to (320, 240)
  EXPECT_GE(at(s.model(), 320, 240), 0);
  // The classic template's top card sits 800 below the snapped centre.
  EXPECT_GE(at(s.model(), 320, 1040), 0);
  Session d = loaded(R"({"schemaVersion":2,"nodes":[],"edges":[]})");
  d.applyTemplate("horizontal-mind-tree", std::nan(""), 0);
  EXPECT_GE(at(d.model(), 320, 240), 0);
  EXPECT_NE(d.applyTemplate("radial", 0, 0).find("\"ok\":false"), std::string::npos);
}

}  // namespace
}  // namespace vellam::skilltree::test
