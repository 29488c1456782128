/*
 * Counts the parameters of a pass's shader program and writes the pass out as a shader group
 * followed by a render state group. Both counts look at stages 0 and 1 of the program and give 0
 * when it is null.
 */
#include "tessel/video/SRenderPass.h"

#include "tessel/io/IAttributes.h"
#include "tessel/io/SAttributeReadWriteOptions.h"

namespace tessel::video {

u32 SRenderPass::getBindableCount() const
{
    if (program == nullptr) {
        return 0;
    }
    const IShaderProgram::SStage& vertex = program->getStage(0);
    const IShaderProgram::SStage& fragment = program->getStage(1);
    // Bindable parameters start at firstBindable, so a stage with count 10 and firstBindable 4
    // adds 6.
    return (vertex.count - vertex.firstBindable) + (fragment.count - fragment.firstBindable);
}

u32 SRenderPass::getBoundCount() const
{
    if (program == nullptr || getBindingIds() == nullptr) {
        return 0;
    }
    const u32 parameters = program->getStage(0).count + program->getStage(1).count;
    // The subtraction is unsigned, so the engine count must not exceed the total or the result
    // wraps.
    return parameters - getEngineCount();
}

void SRenderPass::serializeAttributes(io::IAttributes* out, const io::SAttributeReadWriteOptions* options) const
{
    if (!out) {
        return;
    }
    if (options && (options->Flags & io::EARWF_WRITE_SHADERS) != 0) {
        // The program writes with the caller's options; it may not change them.
        io::SAttributeReadWriteOptions programOptions = *options;
        out->beginGroup("Shader");
        if (shader) {
            shader->serializeAttributes(out, &programOptions);
        }
        out->endGroup();
    }
    out->beginGroup("Render States");
    renderState.serializeAttributes(out);
    out->endGroup();
}

}  // namespace tessel::video
