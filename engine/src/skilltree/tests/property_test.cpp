/*
 * Property tests that load seeded random trees of three layout kinds and check shared invariants
 * after loading, tidying, dragging and editing. A second test checks that the same input always
 * gives the same output. The invariants are: placed nodes lie on a 40-unit grid, no parent chain
 * forms a cycle, and each cached route is orthogonal and runs between the anchors of its two
 * nodes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "random_tree.hpp"
#include "test_support.hpp"

namespace vellam::skilltree::test {
namespace {

// Checks the model and the route cache after any step. An edge with no cached route is skipped, so
// only routes that were built are tested. A card target may be reached anywhere inside its
// half-width by half-height box; any other target must be hit at its exact position.
void expectInvariants(const Session& s) {
  const TreeModel& t = s.model();
  for (int i = 0; i < t.size(); ++i) {
    if (!t.placed(i)) continue;
    // std::fmod of a negative multiple such as -120 gives -0, which still compares equal to 0.
    EXPECT_EQ(std::fmod(t.pos(i).x, 40), 0);
    EXPECT_EQ(std::fmod(t.pos(i).y, 40), 0);
    EXPECT_FALSE(t.isAncestor(i, i)) << "parents form a cycle at " << t.node(i).id;
  }
  const Point centre = t.centre();
  for (const auto& ve : t.validEdges()) {
    const auto it = s.cache().find(edgeKey(t, ve.from, ve.to));
    if (it == s.cache().end()) continue;
    const Route& r = it->second;
    // Orthogonal, from an anchor of the first node to an anchor of the second.
    ASSERT_GE(r.size(), 2u);
    for (std::size_t k = 1; k < r.size(); ++k) EXPECT_TRUE(r[k - 1].x == r[k].x || r[k - 1].y == r[k].y);
    const Anchors a = edgeAnchors(t, centre, ve.from, ve.to);
    EXPECT_EQ(r.front(), a.s);
    const bool atCard = t.isCard(ve.to) && std::fabs(r.back().x - t.pos(ve.to).x) <= kCardHalfW &&
                        std::fabs(r.back().y - t.pos(ve.to).y) <= kCardHalfH;
    EXPECT_TRUE(atCard || r.back() == t.pos(ve.to));
    // A route key containing "-0," would mean a coordinate was written with a negative sign on
    // zero.
    EXPECT_EQ(routeKey(r).find("-0,"), std::string::npos);
  }
}

// This runs 36 trees (three kinds times seeds 1 to 12), each named by SCOPED_TRACE so a failure
// shows which one.
TEST(RandomTrees, InvariantsHoldThroughLoadTidyAndEdits) {
  for (const char* kind : {"classic-tree", "horizontal-mind-tree", "hub-neural"}) {
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
      SCOPED_TRACE(std::string(kind) + " seed " + std::to_string(seed));
      Session s = loaded(testkit::randomTreeJson(seed, 40, 45, kind));
      expectInvariants(s);

      // Records the position of each locked or pinned node and uses the sentinel 1e9 for the rest.
      // After tidy(false, …), only the recorded nodes must stay where they were.
      std::vector<Point> locked;
      for (int i = 0; i < s.model().size(); ++i)
        locked.push_back(s.model().node(i).layoutLocked || s.model().node(i).pinned ? s.model().pos(i) : Point{1e9, 1e9});
      s.tidy(false, 320, 220);
      expectInvariants(s);
      for (int i = 0; i < s.model().size(); ++i)
        if (locked[static_cast<std::size_t>(i)].x != 1e9) {
          EXPECT_EQ(s.model().pos(i), locked[static_cast<std::size_t>(i)]) << "locked " << s.model().node(i).id;
        }

      // Edit targets are taken from the seed so that each tree hits different nodes. For seed 12,
      // node 12 is dragged by (120, -80), and then addChild(5), insertBranch(2) and breakLine(3)
      // run.
      s.beginDrag({static_cast<int>(seed % 40)});
      s.dragTo(120, -80);
      s.endDrag("move", -1);
      expectInvariants(s);
      s.addChild(static_cast<int>(seed % 7));
      s.insertBranch(static_cast<int>(seed % 5), 40, 40);
      s.copyNodes({1, 2, 3});
      s.breakLine(static_cast<int>(seed % 9), 0, 0);
      expectInvariants(s);
      s.tidy(true, 0, 0);
      expectInvariants(s);
    }
  }
}

// Running the same scenario twice on one tree must give byte-equal results, so no step may depend
// on unordered iteration or leftover state.
TEST(RandomTrees, SameInputSameOutput) {
  const std::string tree = testkit::randomTreeJson(99, 60, 70, "classic-tree");
  EXPECT_EQ(testkit::runScenario(tree), testkit::runScenario(tree));
}

}  // namespace
}  // namespace vellam::skilltree::test
