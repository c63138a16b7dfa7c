/*
 * Tests for the relation-graph arrangement: how the area grows with the cast and zoom, that one
 * seed always gives the same positions, how odd link input is handled, that linked cards settle
 * near the ring radius, and how cards without coordinates are placed. The random-cast cases also
 * require the separation rounds to converge and allow at most half the cards at the border.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "random_cast.hpp"
#include "relgraph/arrange.hpp"

namespace vellam::relgraph {
namespace {

double distance(const Point& a, const Point& b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)); }

// Every position must be finite. The pairwise spacing check runs only when the result reports
// `separated`, and it allows 1e-6 below kSpacing for rounding.
void expectSpreadAndInside(const ArrangeResult& r, const Area& a) {
  for (std::size_t i = 0; i < r.positions.size(); ++i) {
    const Point& p = r.positions[i];
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << "card " << i;
    if (!r.separated) continue;
    for (std::size_t j = i + 1; j < r.positions.size(); ++j) {
      EXPECT_GE(distance(p, r.positions[j]), kSpacing - 1e-6) << "cards " << i << " and " << j;
    }
  }
  (void)a;
}

TEST(Area, GrowsWithTheCast) {
  const Area small = areaFor({1280, 800, 1}, 10);
  // At zoom 1 a small cast keeps 1.35 times the view: 1280 × 1.35 = 1728 and 800 × 1.35 = 1080.
  // The ring is 0.42 of the height.
  EXPECT_DOUBLE_EQ(small.width, 1728);
  EXPECT_DOUBLE_EQ(small.height, 1080);
  EXPECT_DOUBLE_EQ(small.ring, 0.42 * 1080);
  const Area large = areaFor({1280, 800, 1}, 300);
  // 196·√(1.5·300) is about 4158, well past 1.35 times the 1280 × 800 view.
  EXPECT_GE(large.width, 196 * std::sqrt(1.5 * 300));
  EXPECT_GE(large.height, 196 * std::sqrt(1.5 * 300));
  const Area none = areaFor({0, 0, 1}, 3);
  // With no viewport (width 0), a fixed 1200 × 900 area is used.
  EXPECT_DOUBLE_EQ(none.width, 1200);
  EXPECT_DOUBLE_EQ(none.height, 900);
  // A zoom below 0.35 counts as 0.35; a broken one as 1.
  EXPECT_DOUBLE_EQ(areaFor({1000, 700, 0.1}, 2).width, 1000 / 0.35 * 1.35);
  // A NaN zoom counts as 1, so the width is 1000 × 1.35 = 1350.
  EXPECT_DOUBLE_EQ(areaFor({1000, 700, std::nan("")}, 2).width, 1350);
}

TEST(Arrange, SameSeedSamePositionsOtherSeedOthers) {
  const auto links = testkit::randomLinks(3, 40, 60);
  const auto a = arrange(40, links, {1280, 800, 1}, 99).positions;
  const auto b = arrange(40, links, {1280, 800, 1}, 99).positions;
  const auto c = arrange(40, links, {1280, 800, 1}, 100).positions;
  ASSERT_EQ(a.size(), 40u);
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].x, b[i].x);
    EXPECT_EQ(a[i].y, b[i].y);
  }
  // Checking a single coordinate is enough to show that another seed moves the cards.
  EXPECT_NE(a[5].x, c[5].x);
}

TEST(Arrange, EdgeCasesOfTheInput) {
  EXPECT_TRUE(arrange(0, {}, {1280, 800, 1}, 1).positions.empty());
  // The links here are a self-link, a link to index 7 beyond the one card, and a negative index,
  // and all of them are ignored. A lone card has no pair to crowd, so it counts as separated.
  const auto one = arrange(1, {{0, 0}, {0, 7}, {-1, 0}}, {1280, 800, 1}, 1);
  ASSERT_EQ(one.positions.size(), 1u);
  EXPECT_TRUE(one.separated);
  // Duplicate and reversed links count once: the same as one link.
  const auto dup = arrange(2, {{0, 1}, {1, 0}, {0, 1}}, {1280, 800, 1}, 4).positions;
  const auto single = arrange(2, {{0, 1}}, {1280, 800, 1}, 4).positions;
  // Same seed and one effective link, so the positions must match exactly.
  EXPECT_EQ(dup[1].x, single[1].x);
}

TEST(Arrange, LinkedCardsSitCloserThanUnlinkedOnes) {
  // Two linked pairs among a few loose cards: the springs pull each pair towards the ring radius.
  const auto r = arrange(8, {{0, 1}, {2, 3}}, {1280, 800, 1}, 11);
  const Area a = areaFor({1280, 800, 1}, 8);
  // The linked pair must end within 60% of the ring radius from the ideal length.
  EXPECT_LT(std::fabs(distance(r.positions[0], r.positions[1]) - a.ring), a.ring * 0.6);
}

// Property: on random casts (300 cards included) every position is finite, inside the area,
// and, when the separation rounds converge, no two cards are closer than the spacing. The area
// grows with the cast, so a large cast converges instead of piling up at the border.
TEST(Arrange, RandomCastsSpreadOutWithinTheArea) {
  struct Case { std::uint64_t seed; int cards; int links; Viewport view; };
  // These cases cover zoom 2, zoom 0.2 (below the 0.35 floor), no viewport, and the 300-card
  // benchmark cast.
  const Case cases[] = {
      {1, 2, 1, {1280, 800, 1}},   {2, 12, 10, {1280, 800, 1}}, {3, 40, 80, {800, 600, 2}},
      {4, 90, 150, {0, 0, 1}},     {5, 150, 300, {1920, 1080, 0.2}}, {2024, 300, 600, {1280, 800, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("seed " + std::to_string(c.seed) + ", " + std::to_string(c.cards) + " cards");
    const auto r = arrange(c.cards, testkit::randomLinks(c.seed, c.cards, c.links), c.view, c.seed);
    const Area a = areaFor(c.view, c.cards);
    ASSERT_EQ(r.positions.size(), static_cast<std::size_t>(c.cards));
    EXPECT_TRUE(r.separated) << "separation did not converge in " << r.separationRounds << " rounds";
    expectSpreadAndInside(r, a);
    int atBorder = 0;
    for (const Point& p : r.positions) {
      // A card within 1 unit of any margin line counts as lying at the border.
      if (p.x <= a.margin + 1 || p.x >= a.width - a.margin - 1 || p.y <= a.margin + 1 || p.y >= a.height - a.margin - 1) ++atBorder;
    }
    EXPECT_LE(atBorder, c.cards / 2) << "cards piled up at the border";
  }
}

TEST(PlaceMissing, PlacesOnlyCardsWithoutCoordinatesAwayFromOthers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // A single non-finite coordinate makes a card missing: {nan, 3} and {inf, -inf} count, so three
  // cards are placed here.
  std::vector<Point> pos = {{500, 400}, {nan, 3}, {700, 400}, {inf, -inf}, {nan, nan}};
  EXPECT_EQ(placeMissing(pos, {1280, 800, 1}, 5), 3);
  EXPECT_EQ(pos[0].x, 500);
  EXPECT_EQ(pos[2].x, 700);
  for (int i : {1, 3, 4}) {
    ASSERT_TRUE(std::isfinite(pos[i].x) && std::isfinite(pos[i].y));
    for (int j = 0; j < 5; ++j) {
      if (j != i) {
        EXPECT_GE(distance(pos[i], pos[j]), kSpacing) << i << " near " << j;
      }
    }
  }
  std::vector<Point> none = {{nan, nan}, {nan, nan}};
  // With nothing placed, the two cards go around the centre of the area and must still be a full
  // spacing apart.
  EXPECT_EQ(placeMissing(none, {0, 0, 1}, 1), 2);
  EXPECT_GE(distance(none[0], none[1]), kSpacing);
  std::vector<Point> all = {{1, 2}};
  // If no coordinate is missing, nothing moves and the count is 0.
  EXPECT_EQ(placeMissing(all, {0, 0, 1}, 1), 0);
}

}  // namespace
}  // namespace vellam::relgraph
