// The arrangement of 300 cards with 600 relations (the page's budget: 100 ms in WebAssembly).
#include <benchmark/benchmark.h>

#include "random_cast.hpp"
#include "relgraph/arrange.hpp"

namespace {

using namespace vellam::relgraph;

void BM_Arrange(benchmark::State& state) {
  const int cards = static_cast<int>(state.range(0));
  const auto links = testkit::randomLinks(2024, cards, cards * 2);
  for (auto _ : state) benchmark::DoNotOptimize(arrange(cards, links, {1280, 800, 1}, 2024));
}

BENCHMARK(BM_Arrange)->Arg(50)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
