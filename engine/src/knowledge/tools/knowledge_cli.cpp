// Developer command line of the knowledge index.
//   knowledge_cli book [units]                     the benchmark book as JSON [{title, text}]
//   knowledge_cli time <question> <tok,tok> [units] [runs]
//                                                  builds the index over the book and times one
//                                                  question in batches of `runs` calls; prints JSON
//                                                  {chapters, units, buildMs, queryMs, queryCpuMs}:
//                                                  per call, the median batch in wall and process
//                                                  CPU time. A call does what the page's does per
//                                                  question: the scope (every chapter) is set once,
//                                                  then each call splits the LF-joined tokens,
//                                                  scores the scope and copies the scores out
//                                                  into the caller's own (reused) array
//   knowledge_cli lower                            lower-cases standard input (UTF-8)
#include <algorithm>
#include <chrono>
#include <ctime>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "book.hpp"
#include "knowledge/index.hpp"
#include "knowledge/text.hpp"

using namespace vellam::knowledge;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double cpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double median(std::vector<double> xs) {
  std::sort(xs.begin(), xs.end());
  return xs.empty() ? 0.0 : xs[xs.size() / 2];
}

std::size_t unitsArg(int argc, char** argv, int at) { return argc > at ? std::stoul(argv[at]) : 3'000'000; }

int usage() {
  std::cerr << "usage: knowledge_cli book [units] | time <question> <tokens,comma,separated> [units] [runs] | lower\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string cmd = argv[1];
  if (cmd == "lower") {
    const std::string in((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    std::cout << testkit::toUtf8(lowerCase(testkit::fromUtf8(in)));
    return 0;
  }
  if (cmd == "book") {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& c : testkit::loadBook(testkit::corpusDir(), unitsArg(argc, argv, 2)))
      out.push_back({{"title", testkit::toUtf8(c.title)}, {"text", testkit::toUtf8(c.text)}});
    std::cout << out.dump();
    return 0;
  }
  if (cmd == "time" && argc >= 4) {
    const auto book = testkit::loadBook(testkit::corpusDir(), unitsArg(argc, argv, 4));
    const int runs = std::max(1, argc > 5 ? std::stoi(argv[5]) : 50);
    std::string list = argv[3];
    std::replace(list.begin(), list.end(), ',', '\n');
    const std::u16string joined = testkit::fromUtf8(list);
    const std::u16string question = testkit::fromUtf8(argv[2]);
    KnowledgeIndex index;
    std::vector<int> slots;
    std::size_t units = 0;
    const auto t0 = Clock::now();
    for (std::size_t i = 0; i < book.size(); ++i) {
      index.put(static_cast<int>(i), book[i].title, book[i].text);
      slots.push_back(static_cast<int>(i));
      units += book[i].text.size();
    }
    index.setScope(slots);
    const auto t1 = Clock::now();
    // Sub-millisecond calls are timed in batches: 7 batches of `runs` calls after a warm-up batch.
    std::vector<double> wall, cpu;
    std::vector<double> scores;
    double sink = 0;
    for (int batch = 0; batch < 8; ++batch) {
      const auto a = Clock::now();
      const double c = cpuMs();
      for (int r = 0; r < runs; ++r) {
        const std::vector<double>& held = index.scoreScope(question, joined);
        scores.assign(held.begin(), held.end());
        // Keeps the copy, which nothing reads here, from being optimised away.
        asm volatile("" : : "r"(scores.data()) : "memory");
        sink += scores.empty() ? 0 : scores[0];
      }
      if (batch == 0) continue;
      cpu.push_back((cpuMs() - c) / runs);
      wall.push_back(ms(a, Clock::now()) / runs);
    }
    nlohmann::json out = {{"chapters", book.size()}, {"units", units}, {"buildMs", ms(t0, t1)},
                          {"queryMs", median(wall)}, {"queryCpuMs", median(cpu)}, {"check", sink}};
    std::cout << out.dump() << "\n";
    return 0;
  }
  return usage();
}
