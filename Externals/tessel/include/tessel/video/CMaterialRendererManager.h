#pragma once

#include <vector>

#include "tessel/core/tessel_types.h"

namespace tessel::video {

class CMaterialRenderer;

// The driver's registry of material renderers and technique maps. Only what
// the driver calls each frame and in its attribute dump exists so far; the
// renderers themselves are not kept yet, so the sweeps find nothing.
class CMaterialRendererManager {
public:
    CMaterialRendererManager() = default;
    CMaterialRendererManager(const CMaterialRendererManager&) = delete;
    CMaterialRendererManager& operator=(const CMaterialRendererManager&) = delete;

    // The end-of-frame sweeps, in the order the driver calls them.
    void releaseUnusedSharedMaterials() {}
    void releaseMaterialCopies() {}
    void removeUnusedRenderers(bool /*force*/) {}

    u32 getTechniqueMapCount() const { return m_techniqueMapCount; }
    // Null for an index past the maps.
    const char* getTechniqueMapName(u32 /*index*/) const { return nullptr; }
    u32 getGroupCount() const { return m_groupCount; }

    // Technique maps: for a renderer, a byte table giving for every (map k,
    // material group g, base technique b) the base technique to draw
    // instead, at ((groups x k) + g) x base technique count + b. Until the
    // rules that make them exist, they are set directly by renderer id.
    void setTechniqueMapLayout(u32 mapCount, u32 groupCount);
    void setTechniqueMap(u16 rendererId, std::vector<u8> table);
    // The technique drawn for `technique` of a material of `group` under
    // map `mapIndex`: the base remapped, the modifier bits kept. Unchanged
    // when the renderer has no table or the table has no such entry.
    u8 getMappedTechnique(const CMaterialRenderer& renderer, s32 mapIndex, u8 group, u8 technique) const;

private:
    u32 m_techniqueMapCount = 0;
    u32 m_groupCount = 0;
    // By renderer id; empty for none.
    std::vector<std::vector<u8>> m_techniqueMaps;
};

}  // namespace tessel::video
