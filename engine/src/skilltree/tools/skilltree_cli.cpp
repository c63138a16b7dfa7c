// Developer tool: `gen SEED NODES EDGES KIND` prints a random tree; `scenario FILE` prints
// the comparison scenario's output for a tree file.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "random_tree.hpp"
#include "skilltree/session.hpp"

// Each command needs an exact argument count; anything else prints usage to stderr and exits with
// 2.
int main(int argc, char** argv) {
  using namespace vellam::skilltree::testkit;
  const std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "gen" && argc == 6) {
    std::cout << randomTreeJson(std::stoull(argv[2]), std::stoi(argv[3]), std::stoi(argv[4]), argv[5]) << "\n";
    return 0;
  }
  // Loads an empty tree with the fixed id source, applies the named template at CX CY (320, 220
  // when not given), then prints the template result, the tree and its routes.
  if (cmd == "template" && (argc == 3 || argc == 5)) {
    vellam::skilltree::Session s;
    s.setIdSource(1700000000000, 7);
    s.load(R"({"schemaVersion":2,"nodes":[],"edges":[]})");
    std::cout << s.applyTemplate(argv[2], argc == 5 ? std::stod(argv[3]) : 320, argc == 5 ? std::stod(argv[4]) : 220) << "\n" << s.treeJson() << "\n" << s.routesJson() << "\n";
    return 0;
  }
  if (cmd == "scenario" && argc == 3) {
    std::ifstream in(argv[2]);
    std::stringstream buf;
    buf << in.rdbuf();
    std::cout << runScenario(buf.str());
    return 0;
  }
  std::cerr << "usage: skilltree_cli gen SEED NODES EDGES KIND | template KIND [CX CY] | scenario FILE\n";
  return 2;
}
