#pragma once

#include "tessel/video/IMaterialRendererFactory.h"

namespace tessel::video {

class CMaterialRenderer;

// Presents the modifiers of a finished renderer that a mask selects, in
// increasing order, to a creation that copies that renderer's techniques:
// the copied variant techniques carry their names, so the variants are
// explicit and no program is ever asked for.
class CModifierSubsetFactory : public IMaterialRendererFactory {
public:
    CModifierSubsetFactory(const CMaterialRenderer* source, u8 mask);

    u8 getTechniqueModifierCount() const override { return m_count; }
    const char* getTechniqueModifierName(u8 index) const override;
    bool hasExplicitModifierTechniques() const override { return true; }
    std::optional<boost::intrusive_ptr<IShaderProgram>> getShader(u8 baseTechnique, u8 pass, u8 mask,
                                                                  IShaderProgram* program, SPassState state) override;

private:
    const CMaterialRenderer* m_source;
    u8 m_count = 0;
    u8 m_positions[8] = {};
};

}  // namespace tessel::video
