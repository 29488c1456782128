#pragma once

#include <utility>

#include <boost/intrusive_ptr.hpp>

#include "tessel/io/IAttributeExchangingObject.h"
#include "tessel/video/SRenderState.h"

namespace tessel::io {
class IAttributes;
struct SAttributeReadWriteOptions;
}  // namespace tessel::io

namespace tessel::video {

// One pass of a material technique: its render state, its shader program and
// the parameter-binding tables the owning renderer keeps for it. The meaning
// of the tables and their counts is the renderer's; the pass only holds them.
struct SRenderPass {
    SRenderState renderState;
    boost::intrusive_ptr<io::IAttributeExchangingObject> shader;
    const void* bindingTables[3] = {nullptr, nullptr, nullptr};
    u16 bindingCounts[3] = {0, 0, 0};
    // Both are raised when the state is replaced: one is cleared by the
    // driver when it applies the state, the other by the attribute cache.
    bool renderStateChanged = true;
    bool bindingsChanged = true;

    SRenderPass() = default;
    SRenderPass(boost::intrusive_ptr<io::IAttributeExchangingObject> program, const SRenderState& state,
                const void* table0, const void* table1, const void* table2, u16 count0, u16 count1, u16 count2)
        : renderState(state),
          shader(std::move(program)),
          bindingTables{table0, table1, table2},
          bindingCounts{count0, count1, count2}
    {
    }

    void setRenderState(const SRenderState& state)
    {
        renderState = state;
        renderStateChanged = true;
        bindingsChanged = true;
    }

    // With EARWF_WRITE_SHADERS a group "Shader" holding the program's own
    // output, then always a group "Render States" holding the render state;
    // the container's cursor ends where it began.
    void serializeAttributes(io::IAttributes* out, const io::SAttributeReadWriteOptions* options = nullptr) const;
};

}  // namespace tessel::video
