#include "tessel/video/CMaterialRendererManager.h"

#include <utility>

#include "tessel/video/CMaterialRenderer.h"

namespace tessel::video {

void CMaterialRendererManager::setTechniqueMapLayout(u32 mapCount, u32 groupCount)
{
    m_techniqueMapCount = mapCount;
    m_groupCount = groupCount;
}

void CMaterialRendererManager::setTechniqueMap(u16 rendererId, std::vector<u8> table)
{
    if (rendererId == CMaterialRenderer::INVALID_ID) {
        return;
    }
    if (m_techniqueMaps.size() <= rendererId) {
        m_techniqueMaps.resize(static_cast<std::size_t>(rendererId) + 1);
    }
    m_techniqueMaps[rendererId] = std::move(table);
}

u8 CMaterialRendererManager::getMappedTechnique(const CMaterialRenderer& renderer, s32 mapIndex, u8 group,
                                                u8 technique) const
{
    const u16 id = renderer.getId();
    if (mapIndex < 0 || id >= m_techniqueMaps.size() || m_techniqueMaps[id].empty()) {
        return technique;
    }
    const u32 modifiers = renderer.getModifierBitCount();
    const std::size_t bases = renderer.getBaseTechniqueCount();
    const std::size_t entry = (static_cast<std::size_t>(m_groupCount) * static_cast<u32>(mapIndex) + group) * bases +
                              (technique >> modifiers);
    const std::vector<u8>& table = m_techniqueMaps[id];
    if (entry >= table.size()) {
        return technique;
    }
    const u32 modifierBits = technique & ((1u << modifiers) - 1u);
    return static_cast<u8>((static_cast<u32>(table[entry]) << modifiers) | modifierBits);
}

}  // namespace tessel::video
