// The driver's attribute dump for the debugger.
#include <vector>

#include "tessel/io/IAttributes.h"
#include "tessel/video/CGlobalMaterialParameterManager.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::video {

void IVideoDriver::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (out == nullptr) {
        return;
    }
    // The technique maps, then "(none)" for a driver that uses none, so the
    // tool can offer switching the map off.
    std::vector<const char*> techniqueMaps;
    const u32 mapCount = m_materialRendererManager ? m_materialRendererManager->getTechniqueMapCount() : 0;
    for (u32 i = 0; i < mapCount; ++i) {
        techniqueMaps.push_back(m_materialRendererManager->getTechniqueMapName(i));
    }
    techniqueMaps.push_back("(none)");
    techniqueMaps.push_back(nullptr);
    const s32 techniqueMap = m_techniqueMapIndex < 0 ? static_cast<s32>(mapCount) : m_techniqueMapIndex;
    out->addEnum("Material Technique Map", techniqueMap, techniqueMaps.data());

    out->beginGroup("Global parameters");
    if (m_globalParameterManager) {
        m_globalParameterManager->serializeAttributes(out, options);
    }
    out->endGroup();

    out->beginGroup("Render states");
    out->addBool("RedMask", m_colorMask[0] != 0);
    out->addBool("GreenMask", m_colorMask[1] != 0);
    out->addBool("BlueMask", m_colorMask[2] != 0);
    out->addBool("AlphaMask", m_colorMask[3] != 0);
    out->addColor("ClearColor", m_clearColor);
    out->addFloat("DepthRangeNear", m_depthRangeNear);
    out->addFloat("DepthRangeFar", m_depthRangeFar);
    out->addFloat("ClearDepth", m_clearDepth);
    out->addBool("DitherEnable", m_ditherEnable);
    out->addInt("StencilMask", m_stencilMask);
    out->addInt("ClearStencil", m_clearStencil);
    out->endGroup();

    out->beginGroup("Matrices");
    out->addMatrix("Projection", m_transforms[ETS_PROJECTION]);
    out->addMatrix("View", m_transforms[ETS_VIEW]);
    // One world matrix today; the number keeps the name of a list.
    out->addMatrix("World 0", m_transforms[ETS_WORLD]);
    serializeDriverAttributes(out);
    out->endGroup();
}

}  // namespace tessel::video
