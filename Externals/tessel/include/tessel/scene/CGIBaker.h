#pragma once

#include <memory>
#include <vector>

#include "tessel/core/tessel_types.h"
#include "tessel/core/vector3d.h"
#include "tessel/scene/CGIProbeTree.h"
#include "tessel/scene/CGI_detail.h"
#include "tessel/video/IIrradianceProvider.h"

namespace tessel::scene {

// What light reaches a point of the world, from baked light probes relit for
// the current light set: up to four nearby probes facing the point, blended
// by inverse squared distance. The video driver asks it through
// `video::IGlobalIlluminationProvider` once a scene attaches it; whoever
// loads baked data attaches it here. One thread evaluates at a time: the
// probe cache is changed without a lock.
class CGIBaker : public video::IGlobalIlluminationProvider {
public:
    CGIBaker();
    ~CGIBaker() override;

    // The baked block (copied) and the probe tree over its probes.
    void setData(std::vector<u8> data);
    const SHeaderChunk& getHeaderChunk() const { return m_chunk; }
    CGIProbeTree& getProbeTree() { return m_tree; }

    // The two light sets; the current index, taken modulo 2, chooses one.
    SGILightSet& getLightSet(u32 index) { return m_lightSets[index % 2]; }
    void setLightSetIndex(u32 index) { m_lightSetIndex = index; }
    u32 getLightSetIndex() const { return m_lightSetIndex; }

    // The entry: evaluates data of the one supported kind, else reports
    // "Not supported" and leaves the outputs as they are. Without data it
    // does nothing.
    void computeLighting(const core::vector3df& position, core::vector3df coefficients[4], core::vector3df& direction,
                         core::vector3df& color);

    // Adds the blended probe values at `position` to the outputs, which the
    // caller sets to zero first.
    void evaluateLighting(const core::vector3df& position, core::vector3df coefficients[4], core::vector3df& direction,
                          core::vector3df& color);

    // Relights probe `probe` for `lightSet` into `entry`.
    void relightProbe(SGIRelitProbe& entry, u32 probe, const SGILightSet& lightSet, const core::vector3df* direct,
                      const core::vector3df* bounce) const;

    // The cache, made on the first evaluation (null before).
    const SGIProbeCache* getProbeCache() const { return m_cache.get(); }
    // Relights made since construction (each fills one cache slot).
    u32 getRelightCount() const { return m_relightCount; }

    // The driver's view: the coefficients are the four basis colours, the
    // dominant light's direction and colour the hot spot's.
    void evaluate(const core::vector3df& point, video::SGlobalIlluminationValues& out) override;

private:
    void buildColorTables(const SGILightSet& lightSet, u32 lightCount);

    std::vector<u8> m_data;
    SHeaderChunk m_chunk;
    CGIProbeTree m_tree;
    SGILightSet m_lightSets[2];
    u32 m_lightSetIndex = 0;
    std::unique_ptr<SGIProbeCache> m_cache;
    mutable u32 m_relightCount = 0;
};

}  // namespace tessel::scene
