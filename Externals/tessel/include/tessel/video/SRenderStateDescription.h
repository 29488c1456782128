#pragma once

#include "tessel/core/tessel_types.h"
#include "tessel/video/SRenderState.h"

namespace tessel::video {

// A pass state packed as effect resources store it: 14 little-endian words.
// Word 0 holds the blend factors and the stencil reference and mask, word 2
// the blend equation, stencil function and operations and the cull face,
// word 3 the depth function, polygon modes and every enable, word 4 the
// blend colour, words 9 to 13 the line width, point size, polygon offset
// factor and units and the sample coverage value as floats.
struct SRenderStateDescription {
    u32 words[14] = {};
};

static_assert(sizeof(SRenderStateDescription) == 56, "the description is stored as is in resources");

SRenderState makeRenderState(const SRenderStateDescription& description);

}  // namespace tessel::video
