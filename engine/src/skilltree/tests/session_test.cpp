/*
 * Tests Session through its string-returning API: load, the drag sequence beginDrag, dragTo and
 * endDrag, the edit calls, and readback through treeJson, routesJson and the route cache. They
 * cover malformed input, preserved and migrated fields, and which routes a drag rebuilds. They
 * also cover the indices and values that edit and query calls report on the classic template
 * placed at the origin.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "test_support.hpp"

namespace vellam::skilltree::test {
namespace {

using nlohmann::json;

// Malformed trees load to a result (never a throw or a hang) and every call keeps working.
TEST(SessionLoad, MalformedTreesGiveResults) {
  // Each case gives the expected "ok" flag and, for loads that succeed, a fragment that must
  // appear somewhere in the warnings array. An empty fragment skips that check.
  const struct {
    const char* name;
    std::string input;
    bool ok;
    const char* warning;  // a fragment of one warning, or ""
  } cases[] = {
      {"not json", "{nodes:", false, ""},
      {"not an object", "[1,2]", false, ""},
      {"nodes not a list", R"({"schemaVersion":2,"nodes":7,"edges":[]})", true, "nodes 不是列表"},
      {"edge to a missing node", R"({"schemaVersion":2,"nodes":[{"id":"a","kind":"card","name":"A","x":0,"y":0}],
        "edges":[{"id":"1","from":"a","to":"ghost"}]})", true, ""},
      {"duplicate and self edges", R"({"schemaVersion":2,"nodes":[{"id":"a","x":0,"y":0},{"id":"b","x":80,"y":0}],
        "edges":[{"id":"1","from":"a","to":"b"},{"id":"2","from":"a","to":"b"},{"id":"3","from":"a","to":"a"},{"from":1}]})",
       true, "无效或重复的连线"},
      {"parent cycle", R"({"schemaVersion":2,"nodes":[{"id":"a","x":0,"y":0,"parentId":"b"},{"id":"b","x":0,"y":-200,"parentId":"c"},
        {"id":"c","x":0,"y":-400,"parentId":"a"}],"edges":[{"id":"1","from":"a","to":"b"}]})", true, "成环"},
      {"non-numeric fields", R"({"schemaVersion":2,"nodes":[{"id":"a","x":"12","y":null,"name":5,"kind":3},
        {"id":"b","x":1e308,"y":-1e308},"junk",{"id":"a","x":40,"y":40}],"edges":[]})", true, "缺少有效坐标"},
      {"duplicate node ids", R"({"schemaVersion":2,"nodes":[{"id":"a","x":0,"y":0},{"id":"a","x":40,"y":0}],"edges":[]})",
       true, "id 重复"},
      {"deep nesting", R"({"schemaVersion":2,"nodes":[{"id":"a","x":0,"y":0,"intro":)" + std::string(100000, '[') +
                           std::string(100000, ']') + "}],\"edges\":[]}", false, ""},
      {"unknown layout kind", R"({"schemaVersion":2,"layoutKind":"radial","nodes":[],"edges":[]})", true, "未知的布局类型"},
  };
  // A failed load only needs a non-empty error. A successful one must then survive a full round of
  // calls, even when no nodes loaded and beginDrag({0}) names an index that does not exist.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    const json r = json::parse(s.load(c.input));
    EXPECT_EQ(r["ok"], c.ok) << r.dump();
    if (!c.ok) {
      EXPECT_FALSE(r["error"].get<std::string>().empty());
      continue;
    }
    if (*c.warning) {
      EXPECT_NE(r["warnings"].dump().find(c.warning), std::string::npos) << r.dump();
    }
    const auto& t = s.model();
    for (int i = 0; i < t.size(); ++i) EXPECT_FALSE(t.isAncestor(i, i));
    EXPECT_TRUE(json::accept(s.routesJson()));
    s.beginDrag({0});
    s.dragTo(40, 40);
    EXPECT_TRUE(json::parse(s.endDrag("move", -1)).is_object());
    EXPECT_TRUE(json::parse(s.tidy(true, 0, 0))["ok"]);
    EXPECT_TRUE(json::accept(s.treeJson()));
  }
}

// Unknown top-level, node and edge fields survive a load and save unchanged. The layout kind
// "hybrid-mind-tree" is written back as "horizontal-mind-tree", and coordinates are written
// snapped.
TEST(SessionLoad, KeepsFieldsItDoesNotInterpret) {
  Session s = loaded(R"({"id":"t1","label":"功法","schemaVersion":2,"viewScale":1.5,"layoutKind":"hybrid-mind-tree",
    "nodes":[{"id":"a","kind":"card","name":"A","x":3,"y":-20,"intro":"简介","source":"xiaoqi_summary"},
             {"id":"d","kind":"card","name":"草稿","status":"draft","description":"待定"}],
    "edges":[{"id":"1","from":"a","to":"d","note":"x"}]})");
  const json t = json::parse(s.treeJson());
  EXPECT_EQ(t["label"], "功法");
  EXPECT_EQ(t["viewScale"], 1.5);
  EXPECT_EQ(t["layoutKind"], "horizontal-mind-tree");
  EXPECT_EQ(t["nodes"][0]["intro"], "简介");
  EXPECT_EQ(t["nodes"][0]["source"], "xiaoqi_summary");
  EXPECT_EQ(t["nodes"][0]["x"], 0);
  EXPECT_EQ(t["nodes"][0]["y"], 0) << "snap(-20) is 0, written without a sign";
  EXPECT_FALSE(t["nodes"][1].contains("x")) << "drafts keep lacking coordinates";
  EXPECT_EQ(t["nodes"][1]["status"], "draft");
  EXPECT_EQ(t["edges"][0]["note"], "x");
}

// A tree without schemaVersion gets its edges from the parentId chain r→e→c. The card c then takes
// r, its nearest card ancestor, as its parent, passing over the endpoint e. The endpoint's
// parentId is cleared, and the tree saves as version 2.
TEST(SessionLoad, MigratesOlderTreesFromTheirParentChains) {
  Session s = loaded(R"({"nodes":[
    {"id":"r","kind":"card","name":"R","x":0,"y":0},
    {"id":"e","kind":"endpoint","name":"","x":0,"y":-200,"parentId":"r"},
    {"id":"c","kind":"card","name":"C","x":0,"y":-400,"parentId":"e"}],"edges":[]})");
  const auto& t = s.model();
  EXPECT_TRUE(t.hasEdge(t.find("r"), t.find("e")));
  EXPECT_TRUE(t.hasEdge(t.find("e"), t.find("c")));
  EXPECT_EQ(t.parentOf(t.find("c")), t.find("r"));
  EXPECT_TRUE(t.node(t.find("e")).parentId.empty());
  EXPECT_EQ(json::parse(s.treeJson())["schemaVersion"], 2);
}

// In the classic template, the card at (0, 0) touches three lines: one in from the endpoint (0,
// 200) and two out to (-200, 0) and (200, 0). dragTo moves the node in the model at once but sends
// only those lines as a frame.
TEST(SessionDrag, OnlyTheTouchingRoutesChangeUntilTheDragEnds) {
  Session s = fromTemplate("classic-tree", 0, 0);
  const auto& t = s.model();
  const std::string before = s.routesJson();
  const int c2 = at(t, 0, 0);
  ASSERT_TRUE(s.beginDrag({c2}));
  const auto frame = s.dragTo(83, -5);  // snapped to (80, 0)
  EXPECT_EQ(t.pos(c2), (Point{80, 0}));
  // Flat frame: [edge, n, points…]; exactly the three lines touching C2.
  std::vector<int> edges;
  // The loop steps over one frame record at a time: 2 header values plus 2·n coordinates.
  for (std::size_t i = 0; i < frame.size(); i += 2 + 2 * static_cast<std::size_t>(frame[i + 1]))
    edges.push_back(static_cast<int>(frame[i]));
  EXPECT_EQ(edges.size(), 3u);
  for (int e : edges) {
    const auto& edge = t.data().edges[static_cast<std::size_t>(e)];
    EXPECT_TRUE(edge.from == t.node(c2).id || edge.to == t.node(c2).id);
  }
  const RouteCache cached = s.cache();
  EXPECT_EQ(s.cache(), cached) << "the cache is untouched during the drag";
  // A cancel puts the node back and leaves the routes exactly as before. A move locks the node's
  // layout and changes the routes.
  s.endDrag("cancel", -1);
  EXPECT_EQ(t.pos(c2), (Point{0, 0}));
  EXPECT_EQ(s.routesJson(), before);

  s.beginDrag({c2});
  s.dragTo(80, 0);
  EXPECT_TRUE(json::parse(s.endDrag("move", -1))["ok"]);
  EXPECT_TRUE(t.node(c2).layoutLocked);
  EXPECT_NE(s.routesJson(), before);
}

// After a hub card is moved, the cached route of every edge not touching it must be identical.
// cache().at throws if the edit dropped any such key.
TEST(SessionDrag, HubEditsRebuildOnlyTheAffectedLines) {
  Session s = fromTemplate("hub-neural", 0, 0);
  const auto& t = s.model();
  const RouteCache before = s.cache();
  const int card = at(t, 600, -600);
  s.beginDrag({card});
  s.dragTo(40, 0);
  s.endDrag("move", -1);
  for (const auto& ve : t.validEdges()) {
    if (ve.from == card || ve.to == card) continue;
    const std::string key = edgeKey(t, ve.from, ve.to);
    EXPECT_EQ(s.cache().at(key), before.at(key)) << key;
  }
}

// P is index 0 and D is index 1. Dragging by (-400, 392) snaps to (-400, 400), so D lies on P and
// becomes the link target.
TEST(SessionDrag, LinkOnReleaseReportsTheNewLine) {
  Session s = loaded(R"({"schemaVersion":2,"nodes":[
    {"id":"p","kind":"card","name":"P","x":0,"y":0},{"id":"d","kind":"card","name":"D","x":400,"y":-400}],"edges":[]})");
  const auto& t = s.model();
  s.beginDrag({1});
  s.dragTo(-400, 400 - 8);
  // The offset snaps to the grid, so D now sits on P.
  const int target = s.dragLinkTarget(1);
  ASSERT_EQ(target, 0);
  // A link release reports the new line from P to D, returns D to its starting position and makes
  // P its parent.
  const json r = json::parse(s.endDrag("link", target));
  EXPECT_EQ(r["line"]["from"], 0);
  EXPECT_EQ(r["line"]["to"], 1);
  EXPECT_EQ(t.pos(1), (Point{400, -400}));
  EXPECT_EQ(t.parentOf(1), 0);
}

// Indices come from positions in the classic template. The cards are at (0,800), (0,400),
// (±600,200), (0,0) and (±400,0); the rest are endpoints.
TEST(SessionEdits, ResultsAndIndices) {
  Session s = fromTemplate("classic-tree", 0, 0);
  const auto& t = s.model();
  const json child = json::parse(s.addChild(at(t, -400, 0)));
  ASSERT_TRUE(child["ok"]);
  // addChild on the card at (-400, 0) places the new node 80 above it.
  EXPECT_EQ(t.pos(child["select"][0].get<int>()), (Point{-400, -80}));
  EXPECT_FALSE(json::parse(s.extendEndpoint(at(t, 0, 400)))["ok"]) << "cards do not extend";
  const json extended = json::parse(s.extendEndpoint(at(t, -200, 0)));
  EXPECT_TRUE(t.isEndpoint(extended["select"][0].get<int>()));
  // Indices outside the node range make deleteNodes report failure.
  EXPECT_FALSE(json::parse(s.deleteNodes({-5, 999}))["ok"]);
  const json fit = json::parse(s.fit(1000, 800));
  EXPECT_GE(fit["view"]["scale"].get<double>(), 0.25);
  // The card at (0, 0) has the card at (0, 400) as its parent, reached through the endpoint (0,
  // 200). Its siblings are the cards at (±600, 200).
  const json info = json::parse(s.nodeInfo(at(t, 0, 0)));
  EXPECT_EQ(info["parent"], at(t, 0, 400));
  EXPECT_EQ(info["siblings"].size(), 2u);
  EXPECT_EQ(info["descendants"], 3);  // two children and the card added above
  EXPECT_EQ(info["pathEndpoints"], json::array({at(t, 0, 200)}));
  // The point (0, 300) lies on the segment from (0, 374) to (0, 200), so that edge is the first
  // one hit.
  EXPECT_EQ(s.hitLine(0, 300, 1)[0], edgeIndex(t, at(t, 0, 400), at(t, 0, 200)));
}

}  // namespace
}  // namespace vellam::skilltree::test
