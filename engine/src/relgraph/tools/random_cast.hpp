// Seeded random casts for the tests, the benchmark and the command line.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace vellam::relgraph::testkit {

/** `links` relation pairs among `cards` cards (may repeat, may be reversed, never a self-link). */
std::vector<std::pair<int, int>> randomLinks(std::uint64_t seed, int cards, int links);

}  // namespace vellam::relgraph::testkit
