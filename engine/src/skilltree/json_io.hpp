// Reading and writing the stored `SkillTree` JSON. Reading never throws: what cannot be used
// is repaired or ignored and described in `warnings` (Chinese, for the page's log); only a
// text that is not a JSON object fails.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "skilltree/tree.hpp"

namespace vellam::skilltree {

struct LoadResult {
  bool ok = false;
  std::string error;
  std::vector<std::string> warnings;
  bool changed = false;  // snapped, migrated or repaired: the page should save
  SkillTree tree;
};

LoadResult parseTree(std::string_view text, const NewId& newId);
LoadResult readTree(const Json& value, const NewId& newId);
Json writeTree(const SkillTree& tree);
std::string layoutKindName(LayoutKind kind);

}  // namespace vellam::skilltree
