// Scoring one question against the index of a 3-million-code-unit book made from the corpus
// novels (about a thousand chapters of 3000 units). A benchmark, not a test.
#include <benchmark/benchmark.h>

#include "book.hpp"
#include "knowledge/index.hpp"

using namespace vellam::knowledge;

namespace {

// Indexes the whole book once, each chapter in the slot of its position, and keeps every slot as
// the list each question scores.
struct Fixture {
  KnowledgeIndex index;
  std::vector<int> slots;
  Fixture() {
    const auto book = testkit::loadBook(testkit::corpusDir(), 3'000'000);
    for (std::size_t i = 0; i < book.size(); ++i) {
      index.put(static_cast<int>(i), book[i].title, book[i].text);
      slots.push_back(static_cast<int>(i));
    }
  }
};

Fixture& fixture() {
  // Built on first use and shared by both question benchmarks, so loading and indexing the book
  // falls outside every timing.
  static Fixture f;
  return f;
}

void BM_Question(benchmark::State& state, const char* question, std::vector<const char*> tokens) {
  Fixture& f = fixture();
  // No slots means the book loaded empty; the benchmark is skipped with an error instead of timing
  // an empty index.
  if (f.slots.empty()) {
    state.SkipWithError("corpus not found (set VELLAM_CORPUS_DIR)");
    return;
  }
  std::vector<std::u16string> toks;
  for (const char* t : tokens) toks.push_back(testkit::fromUtf8(t));
  const std::u16string q = testkit::fromUtf8(question);
  for (auto _ : state) benchmark::DoNotOptimize(f.index.score(q, toks, f.slots));
}

void BM_PutChapter(benchmark::State& state) {
  const auto book = testkit::loadBook(testkit::corpusDir(), 30'000);
  if (book.empty()) {
    state.SkipWithError("corpus not found (set VELLAM_CORPUS_DIR)");
    return;
  }
  KnowledgeIndex index;
  // put first removes the slot's previous entry, so every iteration after the first times a
  // removal plus a fresh put of the same chapter.
  for (auto _ : state) index.put(0, book[0].title, book[0].text);
}

}  // namespace

BENCHMARK_CAPTURE(BM_Question, relation, "宋江和李逵是什么关系", {"宋江和李逵是什么关系"})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Question, names, "宋江 李逵 孙悟空 hello", {"hello", "宋江", "李逵", "孙悟空"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PutChapter)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
