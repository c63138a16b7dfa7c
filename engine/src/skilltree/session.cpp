/*
 * Holds the editable TreeModel, the route cache, drag state and id source, and exposes each editor
 * action as a guarded call. Each call returns a JSON string, a flat number array or a plain value,
 * with a fallback on failure. Edits that move only a few nodes snapshot positions first and call
 * reroute. In hub trees reroute re-routes only stale edges through routeSubset; otherwise it
 * rebuilds everything with routeAll. Load, template, delete, copy and tidy always rebuild the
 * whole cache. A drag goes through beginDrag, repeated dragTo calls that move nodes and return
 * live routes without touching the cache, and endDrag, which commits, links or restores.
 */
#include "skilltree/session.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "common/guard.hpp"
#include "skilltree/hierarchy.hpp"
#include "skilltree/json_io.hpp"
#include "skilltree/placement.hpp"
#include "skilltree/templates.hpp"
#include "skilltree/textkeys.hpp"
#include "skilltree/tidy.hpp"

namespace vellam::skilltree {

namespace {

using common::dumpJson;
using common::errorResult;
using common::guarded;

// Fallback reply for edit calls whose guarded body fails.
const std::string kInternal = R"({"ok":false,"error":"技能树引擎内部错误"})";

// Both values must be finite. The default b=0 lets the same helper check a single value.
bool finite(double a, double b = 0) { return std::isfinite(a) && std::isfinite(b); }

// Flat layout per edge: edge id, point count, then x,y pairs. For example, edge 7 with route
// (0,0),(0,40) appends 7, 2, 0, 0, 0, 40.
void appendRoute(std::vector<double>& out, int edge, const Route& r) {
  out.push_back(edge);
  out.push_back(static_cast<double>(r.size()));
  for (const Point& p : r) {
    out.push_back(p.x);
    out.push_back(p.y);
  }
}

Json indexList(const std::vector<int>& v) {
  Json a = Json::array();
  for (int i : v) a.push_back(i);
  return a;
}

}  // namespace

Session::Session() {
  // The lambda captures this, so it always refers to the Session that built it.
  newIdFn_ = [this] { return newId(); };
}

std::string Session::newId() {
  // Draws ids until one matches neither a node nor an edge id. There is no retry limit, so this
  // relies on ids_ producing fresh values.
  for (;;) {
    std::string id = ids_.next();
    if (model_.find(id) < 0) {
      bool edgeTaken = false;
      for (const auto& e : model_.data().edges) edgeTaken = edgeTaken || e.id == id;
      if (!edgeTaken) return id;
    }
  }
}

void Session::setIdSource(double nowMs, double seed) {
  // A non-finite seed becomes 0. A finite seed is folded into [0, 1.8e19) by fmod and fabs, which
  // fits std::uint64_t, and its fraction is truncated.
  ids_.reseed(nowMs, finite(seed) ? static_cast<std::uint64_t>(std::fabs(std::fmod(seed, 1.8e19))) : 0);
}

std::vector<Point> Session::positions() const {
  std::vector<Point> ps(static_cast<std::size_t>(model_.size()));
  for (int i = 0; i < model_.size(); ++i) ps[static_cast<std::size_t>(i)] = model_.pos(i);
  return ps;
}

std::string Session::load(const std::string& text) {
  return guarded([&] {
    LoadResult r = parseTree(text, newIdFn_);
    // On a parse failure the previous model and cache are kept.
    if (!r.ok) return errorResult(r.error);
    model_ = TreeModel(std::move(r.tree));
    drag_ = {};
    // A hierarchy correction is reported to the caller as a change.
    if (recomputeHierarchy(model_)) r.changed = true;
    cache_ = routeAll(model_);
    loaded_ = true;
    Json j = Json::object();
    j["ok"] = true;
    j["changed"] = r.changed;
    j["warnings"] = r.warnings;
    return dumpJson(j);
  }, kInternal);
}

std::string Session::applyTemplate(const std::string& kind, double cx, double cy) {
  return guarded([&] {
    LayoutKind k;
    if (kind == "classic-tree") k = LayoutKind::Classic;
    else if (kind == "hub-neural") k = LayoutKind::Hub;
    else if (kind == "horizontal-mind-tree") k = LayoutKind::Horizontal;
    else return errorResult("未知的模板：" + kind);
    if (!finite(cx, cy)) {
      cx = 320;
      cy = 220;
    }
    SkillTree t = templateNodes(k, {cx, cy}, newIdFn_);
    // Only nodes, edges and layout are replaced; the other SkillTree fields carry over from the
    // current tree.
    SkillTree current = model_.data();
    current.nodes = std::move(t.nodes);
    current.edges = std::move(t.edges);
    current.layout = k;
    current.layoutKindNull = false;
    model_ = TreeModel(std::move(current));
    drag_ = {};
    cache_ = routeAll(model_);
    return editResult({}, true);
  }, kInternal);
}

std::string Session::treeJson() const {
  return guarded([&] { return dumpJson(writeTree(model_.data())); }, std::string("{}"));
}

std::string Session::routesJson() const {
  return guarded([&] {
    std::string out = "[";
    bool first = true;
    // The cached flag tells whether the points came from the cache or from the live fallback.
    for (const auto& ve : model_.validEdges()) {
      if (!first) out += ',';
      first = false;
      const Route r = routeFor(model_, cache_, ve.from, ve.to);
      out += "{\"edge\":" + std::to_string(ve.edge) + ",\"key\":" + dumpJson(edgeKey(model_, ve.from, ve.to)) +
             ",\"cached\":" + (cache_.count(edgeKey(model_, ve.from, ve.to)) ? "true" : "false") + ",\"points\":[";
      for (std::size_t i = 0; i < r.size(); ++i) {
        if (i) out += ',';
        out += jsNumber(r[i].x) + "," + jsNumber(r[i].y);
      }
      out += "]}";
    }
    return out + "]";
  }, std::string("[]"));
}

std::vector<double> Session::routesFlat() const {
  return guarded([&] {
    std::vector<double> out;
    for (const auto& ve : model_.validEdges()) appendRoute(out, ve.edge, routeFor(model_, cache_, ve.from, ve.to));
    return out;
  }, std::vector<double>{});
}

void Session::rerouteAll() {
  guarded([&] {
    cache_ = routeAll(model_);
    return 0;
  }, 0);
}

// Searches by edge id (ve.edge), not by position. The pointer stays usable only until the model's
// edge list changes.
const ValidEdge* Session::edgeAt(int edge) const {
  for (const auto& ve : model_.validEdges())
    if (ve.edge == edge) return &ve;
  return nullptr;
}

int Session::hitNode(double x, double y) const {
  return guarded([&] { return finite(x, y) ? skilltree::hitNode(model_, {x, y}) : -1; }, -1);
}

std::vector<double> Session::hitLine(double x, double y, double scale) const {
  return guarded([&] {
    if (!finite(x, y)) return std::vector<double>{-1};
    const LineHit h = skilltree::hitLine(model_, cache_, {x, y}, scale);
    if (h.edge < 0) return std::vector<double>{-1};
    // skilltree::hitLine returns a position in validEdges, which is translated to the edge id
    // here. The reply is [-1] or [id, x, y].
    return std::vector<double>{static_cast<double>(model_.validEdges()[static_cast<std::size_t>(h.edge)].edge), h.at.x, h.at.y};
  }, std::vector<double>{-1});
}

std::vector<int> Session::marquee(double x0, double y0, double x1, double y1) const {
  return guarded([&] {
    if (!finite(x0, y0) || !finite(x1, y1)) return std::vector<int>{};
    return skilltree::marquee(model_, {x0, y0}, {x1, y1});
  }, std::vector<int>{});
}

std::vector<int> Session::lineGroup(int edge) const {
  return guarded([&] {
    const ValidEdge* ve = edgeAt(edge);
    return ve ? skilltree::lineGroup(model_, ve->from, ve->to) : std::vector<int>{};
  }, std::vector<int>{});
}

bool Session::beginDrag(const std::vector<int>& nodes) {
  return guarded([&] {
    // Any previous drag is discarded first, even if this call returns false.
    drag_ = {};
    std::vector<char> moving(static_cast<std::size_t>(model_.size()), 0);
    for (int n : nodes) {
      // Invalid, unplaced and repeated nodes are skipped.
      if (!validNode(n) || !model_.placed(n) || moving[static_cast<std::size_t>(n)]) continue;
      moving[static_cast<std::size_t>(n)] = 1;
      drag_.nodes.push_back(n);
      drag_.origin.push_back(model_.pos(n));
    }
    const auto& edges = model_.validEdges();
    for (std::size_t k = 0; k < edges.size(); ++k)
      if (moving[static_cast<std::size_t>(edges[k].from)] || moving[static_cast<std::size_t>(edges[k].to)])
        drag_.edges.push_back(static_cast<int>(k));
    drag_.active = !drag_.nodes.empty();
    return drag_.active;
  }, false);
}

std::vector<double> Session::dragTo(double dx, double dy) {
  return guarded([&] {
    std::vector<double> out;
    if (!drag_.active || !finite(dx, dy)) return out;
    // The offset is the snapped total from the start, applied to each origin, so calls replace
    // each other rather than accumulate.
    drag_.offset = snap(Point{dx, dy});
    for (std::size_t k = 0; k < drag_.nodes.size(); ++k)
      model_.setPos(drag_.nodes[k], {drag_.origin[k].x + drag_.offset.x, drag_.origin[k].y + drag_.offset.y});
    for (int k : drag_.edges) {
      const auto& ve = model_.validEdges()[static_cast<std::size_t>(k)];
      appendRoute(out, ve.edge, routeEdgeLive(model_, ve.from, ve.to));
    }
    return out;
  }, std::vector<double>{});
}

int Session::dragLinkTarget(double scale) const {
  return guarded([&] {
    // Link targets are looked up only for a single-node drag.
    if (!drag_.active || drag_.nodes.size() != 1) return -1;
    return linkTarget(model_, drag_.nodes.front(), scale);
  }, -1);
}

std::string Session::endDrag(const std::string& mode, int target) {
  return guarded([&] {
    if (!drag_.active) return errorResult("没有进行中的拖拽");
    Drag d = std::move(drag_);
    // Drag state is cleared up front, so every outcome, including errors, ends the drag.
    drag_ = {};
    // Current positions with the dragged nodes put back at their origins give the layout before
    // the drag, for reroute's comparison.
    const auto before = [&] {
      std::vector<Point> ps = positions();
      for (std::size_t k = 0; k < d.nodes.size(); ++k) ps[static_cast<std::size_t>(d.nodes[k])] = d.origin[k];
      return ps;
    }();
    if (mode == "cancel") {
      for (std::size_t k = 0; k < d.nodes.size(); ++k) model_.setPos(d.nodes[k], d.origin[k]);
      return editResult(d.nodes, false);
    }
    if (mode == "link" && d.nodes.size() == 1 && validNode(target)) {
      const LinkOutcome link = linkOnRelease(model_, d.nodes.front(), target, d.origin.front(), newIdFn_);
      // If linking fails, the call falls through and the release is handled as a move.
      if (link.linked) {
        reroute(before, {d.nodes.front(), target});
        Json line = Json::object();
        line["from"] = link.from;
        line["to"] = link.to;
        return editResult(d.nodes, false, "\"line\":" + dumpJson(line));
      }
    }
    // An unknown mode restores the origins before reporting the error.
    if (mode != "move" && mode != "group" && mode != "link") {
      for (std::size_t k = 0; k < d.nodes.size(); ++k) model_.setPos(d.nodes[k], d.origin[k]);
      return errorResult("未知的拖拽结束方式：" + mode);
    }
    // Nodes moved by hand are locked before postEditUpdate runs.
    for (int n : d.nodes) model_.node(n).layoutLocked = true;
    postEditUpdate(model_, d.nodes, newIdFn_);
    reroute(before, d.nodes);
    return editResult(d.nodes, false);
  }, kInternal);
}

void Session::reroute(const std::vector<Point>& before, const std::vector<int>& edited) {
  // A change in node count (add or delete) or a non-hub tree forces a full rebuild.
  if (!model_.isHub() || before.size() != static_cast<std::size_t>(model_.size())) {
    cache_ = routeAll(model_);
    return;
  }
  std::vector<char> touched(static_cast<std::size_t>(model_.size()), 0);
  for (int n : edited)
    if (validNode(n)) touched[static_cast<std::size_t>(n)] = 1;
  // A node is touched if it was edited or its position differs from the snapshot, including nodes
  // moved by postEditUpdate.
  for (int i = 0; i < model_.size(); ++i)
    if (!(before[static_cast<std::size_t>(i)] == model_.pos(i))) touched[static_cast<std::size_t>(i)] = 1;

  std::unordered_set<std::string> live;
  std::vector<char> pick(model_.validEdges().size(), 0);
  const auto& edges = model_.validEdges();
  for (std::size_t k = 0; k < edges.size(); ++k) {
    const auto& ve = edges[k];
    const std::string key = edgeKey(model_, ve.from, ve.to);
    live.insert(key);
    // Edges at a touched node, and edges with no cache entry, are re-routed.
    if (touched[static_cast<std::size_t>(ve.from)] || touched[static_cast<std::size_t>(ve.to)] || !cache_.count(key))
      pick[k] = 1;
  }
  // Lines whose ends moved with the centre (sides face it) are stale too.
  const Point centre = model_.centre();
  for (std::size_t k = 0; k < edges.size(); ++k) {
    if (pick[k]) continue;
    const auto& ve = edges[k];
    const Route& r = cache_.at(edgeKey(model_, ve.from, ve.to));
    const Anchors a = edgeAnchors(model_, centre, ve.from, ve.to);
    const Point fanEnd = sidePoint(model_.pos(ve.to), model_.entrySide(centre, ve.from));
    // Unpicked edges always have an entry, so at() finds one. A route is stale when its start
    // differs from the current start anchor. It is also stale when its end matches neither the end
    // anchor nor, for card targets, the fan entry point.
    if (!(r.front() == a.s) || !(r.back() == a.e || (model_.isCard(ve.to) && r.back() == fanEnd))) pick[k] = 1;
  }
  // An edge into an edited card from a plain endpoint re-routes that endpoint's whole fan.
  for (std::size_t k = 0; k < edges.size(); ++k) {
    const auto& ve = edges[k];
    if (!touched[static_cast<std::size_t>(ve.to)] || !model_.isCard(ve.to)) continue;
    // Spoke sources are excluded from this widening.
    if (!model_.isEndpoint(ve.from) || model_.isSpoke(ve.from)) continue;
    for (std::size_t m = 0; m < edges.size(); ++m)
      if (edges[m].from == ve.from) pick[m] = 1;
  }
  // Entries for edges that no longer exist are dropped before the picked edges are routed.
  std::erase_if(cache_, [&](const auto& entry) { return !live.count(entry.first); });
  std::vector<ValidEdge> subset;
  for (std::size_t k = 0; k < edges.size(); ++k)
    if (pick[k]) subset.push_back(edges[k]);
  routeSubset(model_, subset, cache_);
}

std::string Session::editResult(const std::vector<int>& select, bool structure, const std::string& extra) const {
  std::string out = "{\"ok\":true,\"structure\":";
  out += structure ? "true" : "false";
  out += ",\"select\":" + dumpJson(indexList(select));
  // extra must already be a formatted JSON "key":value fragment.
  if (!extra.empty()) out += "," + extra;
  return out + "}";
}

std::string Session::addRootCard(double x, double y) {
  return guarded([&] {
    if (!finite(x, y)) return errorResult("位置无效");
    const auto before = positions();
    const NewNode n = addCard(model_, {x, y}, "根支点", newIdFn_);
    // Rerouting runs only when a card was created, but n.index is selected either way.
    if (n.created) {
      postEditUpdate(model_, {n.index}, newIdFn_);
      reroute(before, {n.index});
    }
    return editResult({n.index}, n.created);
  }, kInternal);
}

std::string Session::addChild(int node) {
  return guarded([&] {
    if (!validNode(node) || !model_.placed(node)) return errorResult("找不到该支点");
    // The hub centre is refused here, before anything is snapshotted.
    if (node == model_.hubCentre()) return errorResult("中枢不能直接添加子分支");
    const auto before = positions();
    const NewNode n = skilltree::addChild(model_, node, newIdFn_);
    reroute(before, {n.index, node});
    return editResult({n.index}, n.created);
  }, kInternal);
}

std::string Session::extendEndpoint(int node) {
  return guarded([&] {
    if (!validNode(node) || !model_.placedEndpoint(node)) return errorResult("只能从端点延伸");
    const auto before = positions();
    const NewNode n = skilltree::extendEndpoint(model_, node, newIdFn_);
    reroute(before, {n.index, node});
    return editResult({n.index}, n.created);
  }, kInternal);
}

std::string Session::insertBranch(int edge, double x, double y) {
  return guarded([&] {
    const ValidEdge* ve = edgeAt(edge);
    if (!ve || !finite(x, y)) return errorResult("找不到该连线");
    // Main hub spokes are refused before any change is made.
    if (isHubMainSpoke(model_, ve->from, ve->to)) return errorResult("中枢主枝不可插入");
    const int p = ve->from, c = ve->to;
    const auto before = positions();
    const auto n = skilltree::insertBranch(model_, p, c, {x, y}, newIdFn_);
    if (!n) return errorResult("无法在此插入分支");
    reroute(before, {n->index, p, c});
    return editResult({n->index}, true);
  }, kInternal);
}

std::string Session::breakLine(int edge, double x, double y) {
  return guarded([&] {
    const ValidEdge* ve = edgeAt(edge);
    if (!ve || !finite(x, y)) return errorResult("找不到该连线");
    const int p = ve->from, c = ve->to;
    const auto before = positions();
    skilltree::breakLine(model_, p, c, {x, y}, newIdFn_);
    reroute(before, {p, c});
    return editResult({}, true);
  }, kInternal);
}

std::string Session::deleteNodes(const std::vector<int>& nodes) {
  return guarded([&] {
    std::vector<int> valid;
    for (int n : nodes)
      if (validNode(n)) valid.push_back(n);
    if (valid.empty()) return errorResult("没有可删除的支点");
    // The deletion set is computed before deleting. It may be larger than the nodes given, and its
    // size is what gets reported.
    const auto gone = deletionSet(model_, valid);
    skilltree::deleteNodes(model_, valid);
    drag_ = {};
    cache_ = routeAll(model_);
    return editResult({}, true, "\"deleted\":" + std::to_string(gone.size()));
  }, kInternal);
}

std::string Session::copyNodes(const std::vector<int>& nodes) {
  return guarded([&] {
    // The copies' indices become the new selection.
    const auto copies = skilltree::copyNodes(model_, nodes, newIdFn_);
    if (copies.empty()) return errorResult("没有可复制的支点");
    cache_ = routeAll(model_);
    return editResult(copies, true);
  }, kInternal);
}

std::string Session::tidy(bool full, double viewCx, double viewCy) {
  return guarded([&] {
    if (!finite(viewCx, viewCy)) {
      viewCx = 320;
      viewCy = 220;
    }
    // A non-finite view centre falls back to (320,220), which is then snapped.
    skilltree::tidy(model_, full, snap(Point{viewCx, viewCy}));
    cache_ = routeAll(model_);
    return editResult({}, false);
  }, kInternal);
}

std::string Session::placeDraft(int node, double x, double y) {
  return guarded([&] {
    if (!validNode(node) || !model_.node(node).draft) return errorResult("找不到该待编辑支点");
    if (!finite(x, y)) return errorResult("位置无效");
    auto& n = model_.node(node);
    n.draft = false;
    n.pos = snap(Point{x, y});
    n.hasPos = true;
    // The model is rebuilt before the snapshot, so the placed node counts as touched only through
    // the edited list.
    model_.rebuild();
    const auto before = positions();
    postEditUpdate(model_, {node}, newIdFn_);
    reroute(before, {node});
    return editResult({node}, true);
  }, kInternal);
}

std::string Session::setPinned(int node, bool pinned) {
  return guarded([&] {
    if (!validNode(node) || !model_.isEndpoint(node)) return errorResult("只有端点可以固定");
    // Pinning moves nothing, so routes are left as they are.
    model_.node(node).pinned = pinned;
    return editResult({node}, false);
  }, kInternal);
}

std::string Session::rename(int node, const std::string& name) {
  return guarded([&] {
    if (!validNode(node) || !model_.isCard(node)) return errorResult("端点不能重命名");
    // Renaming touches no geometry, so there is no reroute.
    model_.node(node).name = name;
    return editResult({node}, false);
  }, kInternal);
}

std::string Session::fit(double width, double height) const {
  return guarded([&] {
    const auto v = fitView(model_, width, height);
    // With no view from fitView, the reply is ok with view null.
    if (!v) return std::string(R"({"ok":true,"view":null})");
    Json j = Json::object();
    j["ok"] = true;
    j["view"] = {{"scale", v->scale}, {"offsetX", v->offsetX}, {"offsetY", v->offsetY}};
    return dumpJson(j);
  }, kInternal);
}

std::string Session::nodeInfo(int node) const {
  return guarded([&] {
    if (!validNode(node) || !model_.placedCard(node)) return errorResult("找不到该支点");
    const int parent = model_.parentOf(node);
    Json j = Json::object();
    j["ok"] = true;
    j["parent"] = parent;
    std::vector<int> siblings;
    if (parent >= 0)
      for (int c : model_.childCards(parent))
        if (c != node) siblings.push_back(c);
    j["siblings"] = indexList(siblings);
    Json children = Json::array();
    for (int c : model_.childCards(node))
      children.push_back({{"node", c}, {"children", model_.childCards(c).size()}});
    j["children"] = std::move(children);
    j["descendants"] = model_.descendants(node).size();
    Json along = Json::array();
    if (parent >= 0) {
      std::vector<Route> routes;
      // Shortest edge path from the parent to the card, breadth-first.
      std::vector<int> from(static_cast<std::size_t>(model_.size()), -2);
      from[static_cast<std::size_t>(parent)] = -1;
      std::vector<int> queue{parent};
      for (std::size_t q = 0; q < queue.size() && from[static_cast<std::size_t>(node)] == -2; ++q)
        for (int n : model_.linked(queue[q]))
          if (from[static_cast<std::size_t>(n)] == -2) {
            from[static_cast<std::size_t>(n)] = queue[q];
            queue.push_back(n);
          }
      // If the card cannot be reached over links, a straight parent->card segment is used as the
      // path.
      if (from[static_cast<std::size_t>(node)] == -2) {
        routes.push_back({model_.pos(parent), model_.pos(node)});
      } else {
        for (int b = node; from[static_cast<std::size_t>(b)] >= 0; b = from[static_cast<std::size_t>(b)]) {
          const int a = from[static_cast<std::size_t>(b)];
          // Each path edge may be stored in either direction; the route is taken from whichever
          // direction exists.
          routes.push_back(model_.hasEdge(a, b) ? routeFor(model_, cache_, a, b) : routeFor(model_, cache_, b, a));
        }
      }
      // Lists every placed endpoint within 24 units of any segment of the path's routes.
      for (int e = 0; e < model_.size(); ++e) {
        if (!model_.placedEndpoint(e)) continue;
        double best = 1e300;
        const Point p = model_.pos(e);
        for (const Route& path : routes)
          for (std::size_t i = 1; i < path.size(); ++i) {
            const Point a = path[i - 1], b = path[i];
            const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
            // Projects p onto the segment and clamps u to [0,1], so the nearest point stays on the
            // segment. A zero-length segment uses its first point.
            const double u = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0;
            best = std::min(best, distance(p, {a.x + u * dx, a.y + u * dy}));
          }
        if (best <= 24) along.push_back(e);
      }
    }
    j["pathEndpoints"] = std::move(along);
    return dumpJson(j);
  }, kInternal);
}

}  // namespace vellam::skilltree
