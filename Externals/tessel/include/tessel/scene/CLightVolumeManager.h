#pragma once

#include <memory>
#include <vector>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/tessel_types.h"
#include "tessel/core/vector3d.h"
#include "tessel/core/vector4d.h"
#include "tessel/scene/CLightVolume.h"
#include "tessel/scene/SLightVolumeSample.h"

namespace tessel::video {
class IVideoDriver;
}

namespace tessel::scene {

// The seven four-float constants (cC has three) that shaders evaluate
// second-order SH lighting with, plus the dominant light's direction and
// colour copied from the sample.
void shToShaderConstants(const SLightVolumeSample& sample, core::vector4df& cAr, core::vector4df& cAg,
                         core::vector4df& cAb, core::vector4df& cBr, core::vector4df& cBg, core::vector4df& cBb,
                         core::vector3df& cC, core::vector3df& direction, core::vector3df& color);

// The light volumes of a world and the lighting they give a position. The
// video driver of the programmable pipeline owns one; whoever loads a
// world's volumes fills the list and sets the mode. Nothing in the engine
// does yet, so the driver leaves the lighting constants alone while the
// list is empty.
class CLightVolumeManager : public IReferenceCounted {
public:
    enum EModeFlag : u8 {
        EMF_BLEND = 0x1,
        EMF_ACCUMULATE = 0x2,  // with blend
        EMF_MODULATE = 0x4,    // with blend
        EMF_NEAR = 0x8,        // also the volumes near the point
    };

    explicit CLightVolumeManager(video::IVideoDriver* owner);
    ~CLightVolumeManager() override;

    // The sample through `sampleLighting`, as shader constants.
    virtual void getLightingConstants(const core::vector3df& position, core::vector4df& cAr, core::vector4df& cAg,
                                      core::vector4df& cAb, core::vector4df& cBr, core::vector4df& cBg,
                                      core::vector4df& cBb, core::vector3df& cC, core::vector3df& direction,
                                      core::vector3df& color);
    // The lighting at `position` by the mode flags. Without the blend flag
    // and with no volume to sample it is magenta (SH coefficient 0 of
    // (1, 0, 1)), which shows a world lit outside its volumes.
    virtual void sampleLighting(SLightVolumeSample& out, const core::vector3df& position);
    // The volumes, owned by the manager.
    virtual std::vector<std::unique_ptr<CLightVolume>>& getVolumes() { return m_volumes; }

    video::IVideoDriver* getOwner() const { return m_owner; }
    u32 getLayer() const { return m_layer; }
    void setLayer(u32 layer) { m_layer = layer; }
    f32 getSearchDistance() const { return m_searchDistance; }
    void setSearchDistance(f32 distance) { m_searchDistance = distance; }
    u8 getModeFlags() const { return m_modeFlags; }
    void setModeFlags(u8 flags) { m_modeFlags = flags; }

private:
    void sampleNearest(SLightVolumeSample& out, const core::vector3df& position) const;
    void sampleAccumulated(SLightVolumeSample& out, const core::vector3df& position) const;
    void sampleModulated(SLightVolumeSample& out, const core::vector3df& position) const;

    video::IVideoDriver* m_owner;
    u32 m_layer = 0;
    f32 m_searchDistance = 1e10f;
    u8 m_modeFlags = 0;
    std::vector<std::unique_ptr<CLightVolume>> m_volumes;
};

}  // namespace tessel::scene
