// Seeded random skill trees for property tests, benchmarks and the native/WebAssembly
// comparison. The same seed gives the same JSON on every platform.
#pragma once

#include <cstdint>
#include <string>

namespace vellam::skilltree::testkit {

std::string randomTreeJson(std::uint64_t seed, int nodes, int edges, const std::string& layoutKind);

// The fixed sequence of calls both builds run for the comparison; returns everything they
// print, one result per line.
std::string runScenario(const std::string& treeJson);

}  // namespace vellam::skilltree::testkit
