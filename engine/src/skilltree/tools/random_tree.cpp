/*
 * Generates reproducible random skill-tree JSON from a seed, and runs a fixed sequence of session
 * calls on a tree, collecting each result as one line of text. Every random choice comes from one
 * xorshift generator, so the same seed yields the same nodes, parents, flags and edges.
 */
#include "random_tree.hpp"

#include <nlohmann/json.hpp>

#include "skilltree/session.hpp"
#include "skilltree/textkeys.hpp"

namespace vellam::skilltree::testkit {

namespace {

class Rng {
 public:
  // Scrambles the seed into the 64-bit state that next() shifts and xors.
  explicit Rng(std::uint64_t seed) : s_(seed * 0x9e3779b97f4a7c15ULL + 1) {}
  std::uint64_t next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 7;
    s_ ^= s_ << 17;
    return s_;
  }
  // 0 for n of zero or less, else a value in 0..n-1 taken as next() modulo n.
  int below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

 private:
  std::uint64_t s_;
};

}  // namespace

std::string randomTreeJson(std::uint64_t seed, int nodes, int edges, const std::string& layoutKind) {
  Rng rng(seed);
  nlohmann::ordered_json tree = {{"id", "t" + std::to_string(seed)}, {"schemaVersion", 2}, {"layoutKind", layoutKind}};
  auto list = nlohmann::ordered_json::array();
  // Coordinates are multiples of 80 around the origin; for 9 nodes side is 7, so x and y range
  // over -240..240.
  const int side = 4 + nodes / 3;
  std::vector<bool> card(static_cast<std::size_t>(nodes));
  for (int i = 0; i < nodes; ++i) {
    // Node 0 is always a card; other nodes are cards with a 7-in-10 chance.
    card[static_cast<std::size_t>(i)] = rng.below(10) < 7 || i == 0;
    nlohmann::ordered_json n = {{"id", "n" + std::to_string(i)},
                                {"kind", card[static_cast<std::size_t>(i)] ? "card" : "endpoint"},
                                {"name", card[static_cast<std::size_t>(i)] ? "支点" + std::to_string(i) : ""},
                                {"x", (rng.below(side) - side / 2) * 80},
                                {"y", (rng.below(side) - side / 2) * 80}};
    // The parent is an earlier card, so parent links cannot form a cycle; if the chosen earlier
    // node is an endpoint, the node gets no parent.
    if (i > 0 && card[static_cast<std::size_t>(i)] && rng.below(3) > 0) {
      int p = rng.below(i);
      if (card[static_cast<std::size_t>(p)]) n["parentId"] = "n" + std::to_string(p);
    }
    if (rng.below(12) == 0) n["layoutLocked"] = true;
    if (!card[static_cast<std::size_t>(i)] && rng.below(10) == 0) n["pinned"] = true;
    if (layoutKind == "hub-neural" && i == 0) {
      n["hubCenter"] = true;
      n["name"] = "中枢";
    }
    list.push_back(std::move(n));
  }
  tree["nodes"] = std::move(list);
  auto elist = nlohmann::ordered_json::array();
  // Edges always run from a lower to a higher index and may repeat; a tree of one node or none
  // gets no edges.
  for (int k = 0; k < edges && nodes > 1; ++k) {
    const int b = 1 + rng.below(nodes - 1);
    const int a = rng.below(b);
    elist.push_back({{"id", "e" + std::to_string(k)}, {"from", "n" + std::to_string(a)}, {"to", "n" + std::to_string(b)}});
  }
  tree["edges"] = std::move(elist);
  return tree.dump();
}

std::string runScenario(const std::string& treeJson) {
  Session s;
  // A fixed id source makes generated ids the same in both builds.
  s.setIdSource(1700000000000, 7);
  std::string out;
  auto line = [&](const std::string& text) { out += text + "\n"; };
  line(s.load(treeJson));
  line(s.routesJson());
  line(s.tidy(false, 320, 220));
  line(s.treeJson());
  line(s.routesJson());
  if (s.beginDrag({0})) {
    std::string frame;
    // jsNumber formats the drag frame the way the page would write the numbers.
    for (double v : s.dragTo(80, -40)) frame += (frame.empty() ? "" : ",") + jsNumber(v);
    line(frame);
    line(std::to_string(s.dragLinkTarget(1)));
    line(s.endDrag("move", -1));
    line(s.routesJson());
  }
  line(s.tidy(true, 320, 220));
  line(s.treeJson());
  line(s.routesJson());
  return out;
}

}  // namespace vellam::skilltree::testkit
