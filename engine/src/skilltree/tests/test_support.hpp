// Helpers shared by the skill-tree tests: small trees written as JSON and lookups by position.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "skilltree/session.hpp"
#include "skilltree/textkeys.hpp"

namespace vellam::skilltree::test {

// Gives every session the same fixed id-source arguments and then loads. A load that does not
// report ok:true fails the test, but the session is still returned.
inline Session loaded(const std::string& json) {
  Session s;
  s.setIdSource(1700000000000, 3);
  const std::string r = s.load(json);
  EXPECT_NE(r.find("\"ok\":true"), std::string::npos) << r;
  return s;
}

// The default centre (320, 220) snaps to (320, 240), as templates_test shows.
inline Session fromTemplate(const std::string& kind, double cx = 320, double cy = 220) {
  Session s = loaded(R"({"schemaVersion":2,"nodes":[],"edges":[]})");
  s.applyTemplate(kind, cx, cy);
  return s;
}

// Returns the first placed node whose position equals (x, y) exactly, or -1 if there is none. The
// coordinates must therefore be grid values.
inline int at(const TreeModel& t, double x, double y) {
  for (int i = 0; i < t.size(); ++i)
    if (t.placed(i) && t.pos(i) == Point{x, y}) return i;
  return -1;
}

inline int byId(const TreeModel& t, const std::string& id) { return t.find(id); }

inline std::string routeText(const Session& s, int from, int to) {
  return routeKey(routeFor(s.model(), s.cache(), from, to));
}

// Direction matters: the reverse pair returns -1.
inline int edgeIndex(const TreeModel& t, int from, int to) {
  for (const auto& ve : t.validEdges())
    if (ve.from == from && ve.to == to) return ve.edge;
  return -1;
}

}  // namespace vellam::skilltree::test
