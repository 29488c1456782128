#include "tessel/video/SRenderPass.h"

#include "tessel/io/IAttributes.h"
#include "tessel/io/SAttributeReadWriteOptions.h"

namespace tessel::video {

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
