// routeAll on a 300-node, 300-edge tree and one live drag frame (the routes of the edges
// touching the dragged node).
#include <benchmark/benchmark.h>

#include <map>

#include "random_tree.hpp"
#include "skilltree/json_io.hpp"
#include "skilltree/routing.hpp"
#include "skilltree/session.hpp"

namespace {

using namespace vellam::skilltree;

const std::string& benchTree(const std::string& kind) {
  static std::map<std::string, std::string> trees;
  auto& t = trees[kind];
  if (t.empty()) t = testkit::randomTreeJson(2024, 300, 300, kind);
  return t;
}

void BM_RouteAll(benchmark::State& state, const std::string& kind) {
  Session s;
  s.load(benchTree(kind));
  for (auto _ : state) benchmark::DoNotOptimize(routeAll(s.model()));
}

// The node with the most lines, dragged one grid step per frame.
void BM_DragFrame(benchmark::State& state, const std::string& kind) {
  Session s;
  s.load(benchTree(kind));
  int busiest = 0;
  for (int i = 0; i < s.model().size(); ++i)
    if (s.model().linked(i).size() > s.model().linked(busiest).size()) busiest = i;
  s.beginDrag({busiest});
  int step = 0;
  for (auto _ : state) benchmark::DoNotOptimize(s.dragTo(40.0 * (++step % 5), 0));
  state.counters["lines"] = static_cast<double>(s.model().linked(busiest).size());
}

BENCHMARK_CAPTURE(BM_RouteAll, classic, std::string("classic-tree"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RouteAll, horizontal, std::string("horizontal-mind-tree"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RouteAll, hub, std::string("hub-neural"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DragFrame, classic, std::string("classic-tree"))->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
