// libFuzzer over the tree input: any bytes as tree JSON, then the edits a page makes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "skilltree/session.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vellam::skilltree::Session;
  Session s;
  s.setIdSource(1700000000000, 1);
  s.load(std::string(reinterpret_cast<const char*>(data), size));
  s.routesJson();
  const int n = s.model().size();
  if (n > 0) {
    s.beginDrag({0});
    s.dragTo(40, 40);
    s.dragLinkTarget(1);
    s.endDrag("move", -1);
    s.addChild(n - 1);
    s.insertBranch(0, 40, 0);
    s.breakLine(0, 0, 0);
    s.copyNodes({0, n - 1});
  }
  s.tidy(false, 0, 0);
  s.tidy(true, 0, 0);
  s.fit(800, 600);
  s.deleteNodes({0});
  s.treeJson();
  return 0;
}
