// Developer command line for the arrangement kernel, also the native side of the WebAssembly
// parity test.
//   relgraph_cli gen <seed> <cards> <links> [width height scale]   prints an input file
//   relgraph_cli arrange <file>        prints "x y" per card (%.17g, exact round trip)
//   relgraph_cli place <file>          the same for placing the cards without coordinates
// Input file: "cards width height scale seed", then a line of link indices "s t s t …", then a
// line of positions "x y x y …" (nan for a missing coordinate; only `place` reads it).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <iostream>
#include <sstream>
#include <string>

#include "random_cast.hpp"
#include "relgraph/arrange.hpp"

using namespace vellam::relgraph;

namespace {

struct Input {
  int cards = 0;
  Viewport view;
  std::uint64_t seed = 0;
  std::vector<std::pair<int, int>> links;
  std::vector<Point> positions;
};

double number(const std::string& token) {
  if (token == "nan") return std::numeric_limits<double>::quiet_NaN();
  return std::strtod(token.c_str(), nullptr);
}

Input read(const char* path) {
  std::ifstream in(path);
  Input input;
  std::string line;
  std::getline(in, line);
  std::istringstream head(line);
  head >> input.cards >> input.view.width >> input.view.height >> input.view.scale >> input.seed;
  std::getline(in, line);
  std::istringstream links(line);
  int s = 0;
  int t = 0;
  while (links >> s >> t) input.links.emplace_back(s, t);
  std::getline(in, line);
  std::istringstream pos(line);
  std::string x;
  std::string y;
  while (pos >> x >> y) input.positions.push_back({number(x), number(y)});
  return input;
}

void print(const std::vector<Point>& points) {
  for (const Point& p : points) std::printf("%.17g %.17g\n", p.x, p.y);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "gen" && argc >= 5) {
    const auto seed = std::strtoull(argv[2], nullptr, 10);
    const int cards = std::atoi(argv[3]);
    const int links = std::atoi(argv[4]);
    const double w = argc >= 8 ? std::atof(argv[5]) : 1280;
    const double h = argc >= 8 ? std::atof(argv[6]) : 800;
    const double z = argc >= 8 ? std::atof(argv[7]) : 1;
    std::printf("%d %.17g %.17g %.17g %llu\n", cards, w, h, z, static_cast<unsigned long long>(seed));
    for (auto [s, t] : testkit::randomLinks(seed, cards, links)) std::printf("%d %d ", s, t);
    std::printf("\n");
    Random rnd(seed * 31 + 7);
    for (int i = 0; i < cards; ++i) {
      if (rnd.next() < 0.25) std::printf("nan nan ");
      else std::printf("%.17g %.17g ", rnd.next() * 2000 - 500, rnd.next() * 1500 - 300);
    }
    std::printf("\n");
    return 0;
  }
  if ((cmd == "arrange" || cmd == "place") && argc >= 3) {
    Input input = read(argv[2]);
    if (cmd == "arrange") {
      print(arrange(input.cards, input.links, input.view, input.seed).positions);
    } else {
      placeMissing(input.positions, input.view, input.seed);
      print(input.positions);
    }
    return 0;
  }
  std::cerr << "usage: relgraph_cli gen <seed> <cards> <links> [w h scale] | arrange <file> | place <file>\n";
  return 2;
}
