#include "tessel/video/CMaterial.h"

#include "zkf/core/Assert.h"

namespace tessel::video {

CMaterial::CMaterial(CMaterialRenderer* renderer, const char* name)
    : m_renderer(renderer), m_name(name != nullptr ? name : "")
{
}

u8 CMaterial::modifierMask() const
{
    return m_renderer ? static_cast<u8>((1u << m_renderer->getModifierBitCount()) - 1u) : 0;
}

u8 CMaterial::getTechnique() const
{
    if (!m_renderer || m_technique < m_renderer->getTechniqueCount()) {
        return m_technique;
    }
    // Modifiers that the renderer has no technique for fall back to the
    // unmodified base technique.
    return static_cast<u8>(m_technique & ~modifierMask());
}

u8 CMaterial::getBaseTechnique() const
{
    return m_renderer ? static_cast<u8>(m_technique >> m_renderer->getModifierBitCount()) : m_technique;
}

u8 CMaterial::getTechniqueModifiers() const
{
    return static_cast<u8>(m_technique & modifierMask());
}

void CMaterial::setBaseTechnique(u8 baseTechnique)
{
    const u32 modifierBits = m_renderer ? m_renderer->getModifierBitCount() : 0;
    const u32 baseCount = m_renderer ? m_renderer->getBaseTechniqueCount() : 0;
    if (baseTechnique >= baseCount) {
        ZKF_ASSERT_MSG(false,
                       "setting invalid base technique (%d) for material \"%s\" (instance of renderer \"%s\"), base "
                       "technique count is %d",
                       static_cast<int>(baseTechnique), m_name.c_str(), m_renderer ? m_renderer->getName().c_str() : "",
                       static_cast<int>(baseCount));
        return;
    }
    m_technique = static_cast<u8>((m_technique & modifierMask()) | (static_cast<u32>(baseTechnique) << modifierBits));
}

void CMaterial::setTechniqueModifiers(u8 modifiers)
{
    m_technique = static_cast<u8>((m_technique & ~modifierMask()) | (modifiers & modifierMask()));
}

bool CMaterial::isBlendEnabled() const
{
    if (!m_renderer || m_renderer->getTechniqueCount() == 0) {
        return false;
    }
    const SRenderPass* pass = m_renderer->getPass(getTechnique(), 0);
    return pass != nullptr && pass->renderState.getBlendEnable();
}

}  // namespace tessel::video
