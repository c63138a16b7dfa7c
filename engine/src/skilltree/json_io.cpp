/*
 * Converts stored tree JSON into a SkillTree and back. parseTree limits nesting and hands the
 * value to readTree. readTree reads nodes and edges key by key and keeps unrecognised keys in
 * `extra` so that writeTree can emit them again. It then migrates old data, clears endpoint
 * parents, derives edges from parents when there are none, and cuts parent loops. Each repair sets
 * `changed`, and most also add a warning. Only a parse failure or a non-object root ends in
 * `error`.
 */
#include "skilltree/json_io.hpp"

#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "skilltree/hierarchy.hpp"
#include "skilltree/textkeys.hpp"

namespace vellam::skilltree {

namespace {

// A coordinate that is non-finite or beyond ±1e9 is treated as missing, so the node counts as
// lacking that axis.
constexpr double kMaxCoordinate = 1e9;
// Deeper JSON is no tree of ours.
constexpr int kMaxDepth = 64;

std::optional<double> number(const Json& v) {
  if (!v.is_number()) return std::nullopt;
  const double d = v.get<double>();
  if (!std::isfinite(d) || std::fabs(d) > kMaxCoordinate) return std::nullopt;
  return d;
}

// Numbers become text through jsNumber. Any other type gives an empty string, which the callers
// then treat as a missing id, name or endpoint.
std::string text(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number()) return jsNumber(v.get<double>());
  return {};
}

void readNodes(const Json& list, LoadResult& r, const NewId& newId) {
  std::unordered_set<std::string> ids;
  int skipped = 0, unplacedFixed = 0, duplicates = 0;
  for (const auto& raw : list) {
    if (!raw.is_object()) {
      ++skipped;
      continue;
    }
    SkillNode n;
    for (auto it = raw.begin(); it != raw.end(); ++it) {
      const std::string& key = it.key();
      const Json& v = it.value();
      if (key == "id") n.id = text(v);
      else if (key == "kind") n.kind = (v.is_string() && v.get<std::string>() == "endpoint") ? NodeKind::Endpoint : NodeKind::Card;
      else if (key == "name") n.name = text(v);
      else if (key == "x" || key == "y") {
        // A rejected value leaves that axis at its default.
        if (const auto d = number(v)) (key == "x" ? n.pos.x : n.pos.y) = *d;
      } else if (key == "parentId") n.parentId = text(v);
      else if (key == "status" && v.is_string() && v.get<std::string>() == "draft") n.draft = true;
      else if (key == "layoutLocked") n.layoutLocked = v.is_boolean() && v.get<bool>();
      else if (key == "pinned") n.pinned = v.is_boolean() && v.get<bool>();
      else if (key == "hubCenter") n.hubCenter = v.is_boolean() && v.get<bool>();
      else if (key == "hubSpoke" && v.is_string()) n.hubSpoke = parseDir(v.get<std::string>());
      else n.extra[key] = v;
    }
    // Validity is checked again on the raw object because the key loop does not record whether
    // number() accepted the value.
    const bool hasX = raw.contains("x") && number(raw["x"]).has_value();
    const bool hasY = raw.contains("y") && number(raw["y"]).has_value();
    n.hasPos = hasX && hasY;
    // Drafts may stay unplaced. Any other node missing a valid axis is marked placed with the
    // defaults standing in for those axes, and is counted for a warning.
    if (!n.draft && !n.hasPos) {
      n.hasPos = true;
      ++unplacedFixed;
    }
    if (n.hasPos) {
      const Point s = snap(n.pos);
      // Marks the tree for saving when snapping moved the node, an axis was missing, or "kind" was
      // absent. For example, x = 55 snaps to jsRound(1.375) * 40 = 40.
      if (!(s == n.pos) || !hasX || !hasY || !raw.contains("kind")) r.changed = true;
      n.pos = s;
    }
    // The first node with a given id keeps it. Later repeats and empty ids receive newId(), and
    // only the non-empty repeats are counted as duplicates.
    if (n.id.empty() || !ids.insert(n.id).second) {
      if (!n.id.empty()) ++duplicates;
      n.id = newId();
      ids.insert(n.id);
      r.changed = true;
    }
    r.tree.nodes.push_back(std::move(n));
  }
  if (skipped) r.warnings.push_back("忽略了 " + std::to_string(skipped) + " 个格式错误的支点");
  if (unplacedFixed) r.warnings.push_back(std::to_string(unplacedFixed) + " 个支点缺少有效坐标，已放到原点");
  if (duplicates) r.warnings.push_back(std::to_string(duplicates) + " 个支点的 id 重复，已换新 id");
  if (skipped || unplacedFixed) r.changed = true;
}

void readEdges(const Json& list, LoadResult& r, const NewId& newId) {
  std::unordered_set<std::string> pairs;
  int dropped = 0;
  for (const auto& raw : list) {
    if (!raw.is_object() || !raw.contains("from") || !raw.contains("to")) {
      ++dropped;
      continue;
    }
    SkillEdge e;
    for (auto it = raw.begin(); it != raw.end(); ++it) {
      if (it.key() == "id") e.id = text(it.value());
      else if (it.key() == "from") e.from = text(it.value());
      else if (it.key() == "to") e.to = text(it.value());
      else e.extra[it.key()] = it.value();
    }
    // Duplicates are judged on the ordered pair, so a->b and b->a can both stay. Self-links are
    // dropped. Endpoints are not checked against node ids here.
    if (e.from.empty() || e.to.empty() || e.from == e.to || !pairs.insert(e.from + '\n' + e.to).second) {
      ++dropped;
      continue;
    }
    // Only a missing edge id marks a change. A repeated edge id is kept as it is.
    if (e.id.empty()) {
      e.id = newId();
      r.changed = true;
    }
    r.tree.edges.push_back(std::move(e));
  }
  if (dropped) {
    r.warnings.push_back("删除了 " + std::to_string(dropped) + " 条无效或重复的连线");
    r.changed = true;
  }
}

// Older trees kept the hierarchy only in parentId (endpoints included).
void migrateToSchema2(SkillTree& t, const NewId& newId) {
  // The first pass turns each resolvable parentId into an edge parent -> child, unless that exact
  // pair already exists. The second pass replaces each card's parentId with its nearest card
  // ancestor, skipping endpoints, and clears endpoints' parentIds.
  std::unordered_map<std::string, std::size_t> byId;
  for (std::size_t i = 0; i < t.nodes.size(); ++i) byId.emplace(t.nodes[i].id, i);
  std::unordered_set<std::string> pairs;
  for (const auto& e : t.edges) pairs.insert(e.from + '\n' + e.to);
  for (const auto& n : t.nodes) {
    if (n.parentId.empty() || !byId.count(n.parentId) || n.parentId == n.id) continue;
    if (pairs.insert(n.parentId + '\n' + n.id).second) t.edges.push_back({newId(), n.parentId, n.id, Json::object()});
  }
  std::vector<std::string> nearestCard(t.nodes.size());
  for (std::size_t i = 0; i < t.nodes.size(); ++i) {
    std::string cur = t.nodes[i].parentId;
    // The walk is capped at node-count + 1 steps so that a loop of endpoint parents ends. Reaching
    // an unknown id, or returning to node i, clears the result. For example, card C -> endpoint E
    // -> card A yields A.
    for (std::size_t steps = 0; !cur.empty() && steps <= t.nodes.size(); ++steps) {
      const auto it = byId.find(cur);
      if (it == byId.end() || it->second == i) {
        cur.clear();
        break;
      }
      if (t.nodes[it->second].kind == NodeKind::Card) break;
      cur = t.nodes[it->second].parentId;
    }
    nearestCard[i] = cur;
  }
  for (std::size_t i = 0; i < t.nodes.size(); ++i)
    t.nodes[i].parentId = t.nodes[i].kind == NodeKind::Card ? nearestCard[i] : std::string();
}

// Called only when no edges were read. It links every card to its existing parent.
void addEdgesFromParents(SkillTree& t, const NewId& newId) {
  std::unordered_set<std::string> ids;
  for (const auto& n : t.nodes) ids.insert(n.id);
  for (const auto& n : t.nodes)
    if (n.kind == NodeKind::Card && !n.parentId.empty() && n.parentId != n.id && ids.count(n.parentId))
      t.edges.push_back({newId(), n.parentId, n.id, Json::object()});
}

// Imported or synced data may close a loop of parents; the link that closes it is cut.
int breakParentCycles(SkillTree& t) {
  // Each node is climbed at most once in total: it is marked 1 while on the current walk and 2
  // afterwards, and walks stop at any node already marked. Meeting a node marked 1 means the chain
  // closed on itself, so the pointing node's parentId is cleared. For example, A->B->C->A walked
  // from A clears C's parent.
  std::unordered_map<std::string, std::size_t> byId;
  for (std::size_t i = 0; i < t.nodes.size(); ++i) byId.emplace(t.nodes[i].id, i);
  std::vector<int> state(t.nodes.size(), 0);  // 0 new, 1 on the current walk, 2 done
  int cut = 0;
  for (std::size_t s = 0; s < t.nodes.size(); ++s) {
    std::vector<std::size_t> walk;
    std::size_t cur = s;
    while (state[cur] == 0) {
      state[cur] = 1;
      walk.push_back(cur);
      const auto it = byId.find(t.nodes[cur].parentId);
      if (t.nodes[cur].parentId.empty() || it == byId.end()) break;
      if (state[it->second] == 1) {
        t.nodes[cur].parentId.clear();
        ++cut;
        break;
      }
      cur = it->second;
    }
    for (std::size_t w : walk) state[w] = 2;
  }
  return cut;
}

}  // namespace

// Falls back to "classic-tree" for a value outside the enumerators.
std::string layoutKindName(LayoutKind kind) {
  switch (kind) {
    case LayoutKind::Classic: return "classic-tree";
    case LayoutKind::Hub: return "hub-neural";
    case LayoutKind::Horizontal: return "horizontal-mind-tree";
  }
  return "classic-tree";
}

// Nesting deeper than kMaxDepth is reported separately from text that is not JSON at all.
LoadResult parseTree(std::string_view text, const NewId& newId) {
  const common::Parsed parsed = common::parseJson(text, kMaxDepth);
  LoadResult r;
  switch (parsed.status) {
    case common::ParseStatus::Ok: return readTree(parsed.value, newId);
    case common::ParseStatus::TooDeep: r.error = "技能树数据嵌套过深，无法读取"; break;
    case common::ParseStatus::Invalid: r.error = "技能树数据无法解析（不是有效的 JSON）"; break;
  }
  return r;
}

LoadResult readTree(const Json& value, const NewId& newId) {
  LoadResult r;
  if (!value.is_object()) {
    r.error = "技能树数据格式错误：应为对象";
    return r;
  }
  double schema = 0;
  for (auto it = value.begin(); it != value.end(); ++it) {
    const std::string& key = it.key();
    const Json& v = it.value();
    if (key == "nodes") {
      if (v.is_array()) readNodes(v, r, newId);
      else r.warnings.push_back("nodes 不是列表，已按空列表处理");
    } else if (key == "edges") {
      if (v.is_array()) readEdges(v, r, newId);
      else r.warnings.push_back("edges 不是列表，已按空列表处理");
    } else if (key == "layoutKind") {
      r.tree.layoutKindNull = v.is_null();
      const std::string kind = v.is_string() ? v.get<std::string>() : "";
      // "hybrid-mind-tree" is read as Horizontal and marked changed, so it is saved under the
      // horizontal name.
      if (kind == "hub-neural") r.tree.layout = LayoutKind::Hub;
      else if (kind == "horizontal-mind-tree" || kind == "hybrid-mind-tree") r.tree.layout = LayoutKind::Horizontal;
      else r.tree.layout = LayoutKind::Classic;
      if (kind == "hybrid-mind-tree") r.changed = true;
      // A non-null value that is not one of the known names, including a number, becomes Classic
      // and is written back as null, with a warning. An explicit null stays null with no warning.
      if (!v.is_null() && kind != "classic-tree" && r.tree.layout == LayoutKind::Classic) {
        r.tree.layoutKindNull = true;
        r.warnings.push_back("未知的布局类型，已按技能树处理");
        r.changed = true;
      }
    } else {
      // schemaVersion stays in extra as read. Only a numeric value counts here.
      if (key == "schemaVersion" && v.is_number()) schema = v.get<double>();
      r.tree.extra[key] = v;
    }
  }
  // A missing or non-numeric version counts as 0, so that tree is migrated and its stored version
  // is overwritten with 2.
  if (!(schema >= 2)) {
    migrateToSchema2(r.tree, newId);
    r.tree.extra["schemaVersion"] = 2;
    r.changed = true;
  }
  // Runs for every schema, so endpoints never keep a parentId after reading.
  for (auto& n : r.tree.nodes)
    if (n.kind == NodeKind::Endpoint && !n.parentId.empty()) {
      n.parentId.clear();
      r.changed = true;
    }
  if (r.tree.edges.empty()) {
    addEdgesFromParents(r.tree, newId);
    if (!r.tree.edges.empty()) r.changed = true;
  }
  // Loops are cut last, after migration and edge derivation have changed parents.
  if (const int cut = breakParentCycles(r.tree)) {
    r.warnings.push_back("断开了 " + std::to_string(cut) + " 处成环的上级关系");
    r.changed = true;
  }
  r.ok = true;
  return r;
}

// Tree-level extras are copied first, and the named fields written afterwards take precedence.
// Nodes without a position omit x and y, so a draft reads back as unplaced. A status other than
// "draft", or a non-string hubSpoke, was stored in extra and is written back through the extras
// loop.
Json writeTree(const SkillTree& t) {
  Json out = Json::object();
  for (auto it = t.extra.begin(); it != t.extra.end(); ++it) out[it.key()] = it.value();
  out["layoutKind"] = t.layoutKindNull ? Json(nullptr) : Json(layoutKindName(t.layout));
  Json nodes = Json::array();
  for (const auto& n : t.nodes) {
    Json j = Json::object();
    j["id"] = n.id;
    j["kind"] = n.kind == NodeKind::Endpoint ? "endpoint" : "card";
    j["name"] = n.name;
    if (n.hasPos) {
      j["x"] = common::jsonNumber(n.pos.x);
      j["y"] = common::jsonNumber(n.pos.y);
    }
    if (!n.parentId.empty()) j["parentId"] = n.parentId;
    if (n.draft) j["status"] = "draft";
    if (n.layoutLocked) j["layoutLocked"] = true;
    if (n.pinned) j["pinned"] = true;
    if (n.hubCenter) j["hubCenter"] = true;
    if (n.hubSpoke) j["hubSpoke"] = std::string(dirName(*n.hubSpoke));
    for (auto it = n.extra.begin(); it != n.extra.end(); ++it) j[it.key()] = it.value();
    nodes.push_back(std::move(j));
  }
  out["nodes"] = std::move(nodes);
  Json edges = Json::array();
  for (const auto& e : t.edges) {
    Json j = Json::object();
    j["id"] = e.id;
    j["from"] = e.from;
    j["to"] = e.to;
    for (auto it = e.extra.begin(); it != e.extra.end(); ++it) j[it.key()] = it.value();
    edges.push_back(std::move(j));
  }
  out["edges"] = std::move(edges);
  // Adds schemaVersion 2 only when the extras do not already carry a version.
  if (!out.contains("schemaVersion")) out["schemaVersion"] = 2;
  return out;
}

}  // namespace vellam::skilltree
