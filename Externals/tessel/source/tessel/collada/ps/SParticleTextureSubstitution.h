#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/ITexture.h"

namespace tessel::collada::ps {

// Binds the parent texture in place of a region (an atlas entry) for one
// particle draw: the bakers mapped the texture coordinates into the region
// already. The region goes back when the scope ends.
class SParticleTextureSubstitution {
public:
    explicit SParticleTextureSubstitution(video::CMaterial* material) : m_Material(material)
    {
        video::CMaterialRenderer* renderer = material != nullptr ? material->getMaterialRenderer() : nullptr;
        if (renderer == nullptr) {
            return;
        }
        const u16 id = renderer->getParameterIDBySemantic(2, 0, false);
        video::ITexture* texture = nullptr;
        if (id == video::CMaterialRenderer::INVALID_ID || !material->getParameter(id, 0, texture) ||
            texture == nullptr || !texture->getParent()) {
            return;
        }
        m_Id = id;
        m_Region = texture;
        material->setParameterTexture(id, 0, texture->getParent());
    }
    ~SParticleTextureSubstitution()
    {
        if (m_Region) {
            m_Material->setParameterTexture(m_Id, 0, m_Region);
        }
    }
    SParticleTextureSubstitution(const SParticleTextureSubstitution&) = delete;
    SParticleTextureSubstitution& operator=(const SParticleTextureSubstitution&) = delete;

private:
    video::CMaterial* m_Material;
    u16 m_Id = 0;
    boost::intrusive_ptr<video::ITexture> m_Region;
};

}  // namespace tessel::collada::ps
