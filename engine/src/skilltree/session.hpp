// One open skill tree, as the page sees it: loaded once from JSON, then edited by calls.
//
// Nodes and edges are addressed by their index in the tree's `nodes` / `edges` lists as last
// returned by treeJson() (indices change only when an edit result says `structure: true`).
// Edit calls return a JSON result text: {"ok":true, ...} or {"ok":false,"error":"…"}; nothing
// throws. Drag frames take and give plain numbers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "skilltree/editing.hpp"
#include "skilltree/routing.hpp"
#include "skilltree/tree.hpp"

namespace vellam::skilltree {

class Session {
 public:
  Session();

  // Loading and saving.
  std::string load(const std::string& treeJson);
  std::string applyTemplate(const std::string& kind, double cx, double cy);
  std::string treeJson() const;
  void setIdSource(double nowMs, double seed);

  // Routes: JSON [{"edge":i,"key":"a->b","points":[x,y,…]}…] in edge order, and a flat form
  // [edgeIndex, pointCount, x0, y0, …]… for drawing.
  std::string routesJson() const;
  std::vector<double> routesFlat() const;
  // Rebuilds every cached route (after the page changed the tree behind an edit call).
  void rerouteAll();

  // Hit tests (canvas units; scale = screen pixels per unit).
  int hitNode(double x, double y) const;
  std::vector<double> hitLine(double x, double y, double scale) const;  // [edge, gx, gy] or [-1]
  std::vector<int> marquee(double x0, double y0, double x1, double y1) const;
  std::vector<int> lineGroup(int edge) const;

  // Dragging: begin with the moving nodes, move by a canvas offset (snapped) each frame and get
  // the live routes of the touching edges (flat form), then end with "cancel", "move", "group"
  // or "link" (towards `target`).
  bool beginDrag(const std::vector<int>& nodes);
  std::vector<double> dragTo(double dx, double dy);
  int dragLinkTarget(double scale) const;
  std::string endDrag(const std::string& mode, int target);

  // Edits.
  std::string addRootCard(double x, double y);
  std::string addChild(int node);
  std::string extendEndpoint(int node);
  std::string insertBranch(int edge, double x, double y);
  std::string breakLine(int edge, double x, double y);
  std::string deleteNodes(const std::vector<int>& nodes);
  std::string copyNodes(const std::vector<int>& nodes);
  std::string tidy(bool full, double viewCx, double viewCy);
  std::string placeDraft(int node, double x, double y);
  std::string setPinned(int node, bool pinned);
  std::string rename(int node, const std::string& name);
  std::string fit(double width, double height) const;
  std::string nodeInfo(int node) const;  // parent, siblings, children, descendants, path endpoints

  const TreeModel& model() const { return model_; }
  const RouteCache& cache() const { return cache_; }

 private:
  std::string newId();
  void reroute(const std::vector<Point>& before, const std::vector<int>& edited);
  std::vector<Point> positions() const;
  bool validNode(int i) const { return i >= 0 && i < model_.size(); }
  const ValidEdge* edgeAt(int edge) const;
  std::string editResult(const std::vector<int>& select, bool structure, const std::string& extra = {}) const;

  TreeModel model_;
  RouteCache cache_;
  IdSource ids_;
  NewId newIdFn_;
  bool loaded_ = false;

  struct Drag {
    std::vector<int> nodes;
    std::vector<Point> origin;
    std::vector<int> edges;  // valid-edge indices touching a moving node
    Point offset;
    bool active = false;
  } drag_;
};

}  // namespace vellam::skilltree
