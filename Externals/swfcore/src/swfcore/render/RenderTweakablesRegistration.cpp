#include "swfcore/render/RenderTweakables.h"
#include "zkf/debugger/Tweakable.h"

namespace swfcore {

namespace {

// The switches as the tool shows them; the values stay in the set the
// renderer reads.
class RenderSwitches : public zkf::debugger::Tweakable {
public:
    explicit RenderSwitches(RenderTweakables& switches)
    {
        SetClassName(RenderTweakables::kClassName);
        BeginGroup("Default");
        AddVariable("Bounding Box", &switches.boundingBox);
        BeginGroup("Spatial Batching");
        AddVariable("Enabled", &switches.spatialBatching);
        AddVariable("Move to top", &switches.moveToTop);
        EndGroup();
        AddVariable("Minimize Masked Quads", &switches.minimizeMaskedQuads);
        BeginGroup("Filters");
        AddVariable("Blur", &switches.blur());
        AddVariable("Displacement Map", &switches.displacementMap());
        AddVariable("Color Matrix", &switches.colorMatrix());
        EndGroup();
        EndGroup();
    }
};

}  // namespace

void register_render_tweakables()
{
    // Never deleted: the tool may ask for it until the process ends.
    static RenderSwitches* switches = new RenderSwitches(render_tweakables());
    (void)switches;
}

}  // namespace swfcore
