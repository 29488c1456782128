#pragma once

#include "tessel/video/SRenderState.h"

namespace tessel::video {

// One pass of a material technique. It begins with its render state; the
// shader program and the parameter bindings of the pass join it with the
// shader work.
struct SRenderPass {
    SRenderState renderState;
    // Both are raised when the state is replaced: one is cleared by the
    // driver when it applies the state, the other by the attribute cache.
    bool renderStateChanged = true;
    bool bindingsChanged = true;

    void setRenderState(const SRenderState& state)
    {
        renderState = state;
        renderStateChanged = true;
        bindingsChanged = true;
    }
};

}  // namespace tessel::video
