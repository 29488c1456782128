#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::collada {

// One source chosen by a one-dimensional parametric controller for a blend:
// the source's identifier pair and its share. The evaluation writes the
// weight of every entry it uses, so construction leaves it unset.
struct SWeightedSource {
    s32 First = -1;
    s32 Second = -1;
    f32 Weight;
};

}  // namespace tessel::collada
