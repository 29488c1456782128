#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::video {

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

    u32 getTechniqueMapCount() const { return 0; }
    // Null for an index past the maps.
    const char* getTechniqueMapName(u32 /*index*/) const { return nullptr; }
};

}  // namespace tessel::video
