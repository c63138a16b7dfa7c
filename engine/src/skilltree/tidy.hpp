// The tidy-up layout behind "整理布局" (full = false: locked nodes and pinned endpoints stay)
// and "全部重排" (full = true: everything moves, locks and pins are cleared).
#pragma once

#include "skilltree/tree.hpp"

namespace vellam::skilltree {

// `viewCentre` anchors the roots when there are several. The caller re-routes and fits.
void tidy(TreeModel& t, bool full, Point viewCentre);

}  // namespace vellam::skilltree
