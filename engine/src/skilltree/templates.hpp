// The three starting trees ("技能树", "技能中枢", "横向导图") built around a centre point.
#pragma once

#include "skilltree/tree.hpp"

namespace vellam::skilltree {

// Nodes and edges of the template for `kind` around snap(centre); card parents are the nearest
// card ancestor along the template's links. The result's layout kind is `kind`.
SkillTree templateNodes(LayoutKind kind, Point centre, const NewId& newId);

}  // namespace vellam::skilltree
