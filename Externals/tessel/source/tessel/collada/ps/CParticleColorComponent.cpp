#include "tessel/collada/ps/CParticleColorComponent.h"

namespace tessel::collada::ps {

void* CParticleColorComponent::getComponentParameterPointer(u32 id)
{
    switch (id) {
    case 23:
        return &m_UvSource;
    case 24:
        return &m_Source24;
    case 25:
        return &m_DiffuseColorSource;
    case 26:
        return &m_Source26;
    case 27:
        return m_Color;
    case 28:
        return m_Values28;
    case 29:
        return m_Values29;
    case 30:
        return m_Values30;
    case 31:
        return &m_CustomVertexAttributeSource;
    case 32:
        return &m_Value32;
    case 33:
        return &m_TileColumns;
    case 34:
        return &m_TileRows;
    case 35:
        return &m_TileMode;
    case 36:
        return &m_Value36;
    case 37:
        return &m_Value37;
    default:
        return nullptr;
    }
}

s32 CParticleColorComponent::nextTile()
{
    const s64 cells = static_cast<s64>(m_TileColumns < 1 ? 1 : m_TileColumns) * (m_TileRows < 1 ? 1 : m_TileRows);
    const auto tile = static_cast<s32>((static_cast<s64>(m_TileCounter) % cells + cells) % cells);
    m_TileCounter = m_TileCounter == 0x7fffffff ? 0 : m_TileCounter + 1;
    return tile;
}

}  // namespace tessel::collada::ps
