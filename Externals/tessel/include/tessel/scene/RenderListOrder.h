#pragma once

#include <vector>

#include "tessel/core/tessel_types.h"
#include "tessel/scene/SRenderListEntry.h"

namespace tessel::scene {

// How the render lists are ordered before they are drawn. Parts whose
// materials share their driver state end next to each other, so that
// consecutive draws change as little as possible.

// Whether material entry `a` draws before `b`: a null material first (two
// null ones by node address), then state-incompatible materials by their
// renderer and parameter keys, then compatible ones by the nodes' sort
// keys (and, in the transparent list, by part).
bool isMaterialEntryBefore(const SRenderListEntry& a, const SRenderListEntry& b, bool transparentList);

// Sorts the list of `pass` in place (lists of fewer than two entries stay as
// they are). Lists drawn in registration order are left alone; in the solid,
// alpha-test and transparent lists, entries that compare equal keep their
// registration order.
void sortRenderList(std::vector<SRenderListEntry>& list, u32 pass);

}  // namespace tessel::scene
