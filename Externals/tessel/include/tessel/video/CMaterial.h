#pragma once

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCountedBase.h"
#include "tessel/core/tessel_types.h"
#include "tessel/video/CMaterialRenderer.h"

namespace tessel::video {

// An instance of a material renderer. Its technique byte holds the
// modifiers in the renderer's low modifier bits and the base technique above
// them.
class CMaterial : public IReferenceCountedBase {
public:
    explicit CMaterial(CMaterialRenderer* renderer, const char* name = nullptr);

    CMaterial(const CMaterial&) = delete;
    CMaterial& operator=(const CMaterial&) = delete;

    CMaterialRenderer* getMaterialRenderer() const { return m_renderer.get(); }
    // Null while the name is unset.
    const char* getName() const { return m_name.empty() ? nullptr : m_name.c_str(); }

    u8 getTechniqueByte() const { return m_technique; }
    // The technique in use; never beyond the renderer's techniques.
    u8 getTechnique() const;
    u8 getBaseTechnique() const;
    u8 getTechniqueModifiers() const;

    // An invalid base technique is reported and the previous one kept.
    void setBaseTechnique(u8 baseTechnique);
    // Modifier bits beyond the renderer's modifier count are ignored.
    void setTechniqueModifiers(u8 modifiers);

    // BlendEnable of pass 0 of the technique in use.
    bool isBlendEnabled() const;

private:
    u8 modifierMask() const;

    boost::intrusive_ptr<CMaterialRenderer> m_renderer;
    u8 m_technique = 0;
    std::string m_name;
};

inline void intrusive_ptr_release(const CMaterial* material)
{
    if (material->drop()) {
        delete material;
    }
}

}  // namespace tessel::video
