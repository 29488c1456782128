/*
 * Gives the material renderer called `name`, building it with one technique of one pass if the
 * manager does not have it yet. Creation goes through a context that must be filled in order:
 * renderer, technique, pass, end of technique, end of renderer.
 */
#include "zktest/tessel/OnePassRenderer.h"

#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/IVideoDriver.h"

namespace zktest::tessel {

using namespace ::tessel::video;

boost::intrusive_ptr<CMaterialRenderer> OnePassRenderer(IVideoDriver* driver, const char* name, IShaderProgram* program,
                                                        const SRenderState& state)
{
    CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
    CMaterialRendererManager::SCreationContext context;
    // A renderer that comes back here is reused as it is; `program` and `state` are then not
    // looked at.
    if (boost::intrusive_ptr<CMaterialRenderer> existing =
            manager.beginMaterialRenderer(driver, name, nullptr, true, context)) {
        return existing;
    }
    context.beginTechnique("base", true);
    context.beginPass(program, state);
    context.endTechnique(true, 0);
    return manager.endMaterialRenderer(context);
}

}  // namespace zktest::tessel
