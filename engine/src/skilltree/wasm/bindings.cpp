// The page's view of the skill-tree engine: one `SkillTreeSession` per open tree.
// Index lists come in as arrays or typed arrays; number results go out as fresh
// Float64Array / Int32Array copies; everything else is a JSON result text.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include "skilltree/session.hpp"
#include "skilltree/textkeys.hpp"

using emscripten::val;
using vellam::skilltree::Session;

namespace {

// Null or undefined gives an empty list; negatives, NaN and values of 2147483647 or more are
// dropped and fractions truncate, so [2.7, -1, 5] gives [2, 5].
std::vector<int> indices(const val& list) {
  if (list.isNull() || list.isUndefined()) return {};
  const std::vector<double> raw = emscripten::convertJSArrayToNumberVector<double>(list);
  std::vector<int> out;
  out.reserve(raw.size());
  for (double d : raw)
    if (d >= 0 && d < 2147483647.0) out.push_back(static_cast<int>(d));
  return out;
}

// The memory view aliases v, but constructing a new typed array from it copies the contents, so
// the result stays valid after v is gone.
val f64(const std::vector<double>& v) {
  return val::global("Float64Array").new_(emscripten::typed_memory_view(v.size(), v.data()));
}

val i32(const std::vector<int>& v) {
  return val::global("Int32Array").new_(emscripten::typed_memory_view(v.size(), v.data()));
}

// Adapters registered as methods in place of the member functions: they take the session as their
// first argument, turn vector results into typed arrays and index arguments into int lists.
val routesFlat(const Session& s) { return f64(s.routesFlat()); }
val hitLine(const Session& s, double x, double y, double scale) { return f64(s.hitLine(x, y, scale)); }
val marquee(const Session& s, double x0, double y0, double x1, double y1) { return i32(s.marquee(x0, y0, x1, y1)); }
val lineGroup(const Session& s, int edge) { return i32(s.lineGroup(edge)); }
bool beginDrag(Session& s, val nodes) { return s.beginDrag(indices(nodes)); }
val dragTo(Session& s, double dx, double dy) { return f64(s.dragTo(dx, dy)); }
std::string deleteNodes(Session& s, val nodes) { return s.deleteNodes(indices(nodes)); }
std::string copyNodes(Session& s, val nodes) { return s.copyNodes(indices(nodes)); }
// Gives the page the engine's route-key order as -1, 0 or 1, so keys sorted in JavaScript agree
// with the engine.
int compareRouteKeys(const std::string& a, const std::string& b) { return vellam::skilltree::collateKeys(a, b); }
std::string collationOrder() { return std::string(vellam::skilltree::kKeyCollationOrder); }

}  // namespace

// The quoted names are the ones the page calls on a SkillTreeSession object.
EMSCRIPTEN_BINDINGS(vellam_skilltree) {
  emscripten::class_<Session>("SkillTreeSession")
      .constructor<>()
      .function("load", &Session::load)
      .function("applyTemplate", &Session::applyTemplate)
      .function("treeJson", &Session::treeJson)
      .function("setIdSource", &Session::setIdSource)
      .function("routesJson", &Session::routesJson)
      .function("routesFlat", &routesFlat)
      .function("rerouteAll", &Session::rerouteAll)
      .function("hitNode", &Session::hitNode)
      .function("hitLine", &hitLine)
      .function("marquee", &marquee)
      .function("lineGroup", &lineGroup)
      .function("beginDrag", &beginDrag)
      .function("dragTo", &dragTo)
      .function("dragLinkTarget", &Session::dragLinkTarget)
      .function("endDrag", &Session::endDrag)
      .function("addRootCard", &Session::addRootCard)
      .function("addChild", &Session::addChild)
      .function("extendEndpoint", &Session::extendEndpoint)
      .function("insertBranch", &Session::insertBranch)
      .function("breakLine", &Session::breakLine)
      .function("deleteNodes", &deleteNodes)
      .function("copyNodes", &copyNodes)
      .function("tidy", &Session::tidy)
      .function("placeDraft", &Session::placeDraft)
      .function("setPinned", &Session::setPinned)
      .function("rename", &Session::rename)
      .function("fit", &Session::fit)
      .function("nodeInfo", &Session::nodeInfo);
  // Module-level functions, callable without a session.
  emscripten::function("compareRouteKeys", &compareRouteKeys);
  emscripten::function("collationOrder", &collationOrder);
}
