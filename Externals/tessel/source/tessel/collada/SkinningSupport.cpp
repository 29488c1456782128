/*
 * Answers two questions about a material's shaders by walking the passes of one technique: which
 * vertex attributes its programs read, and whether one of them is written for skinning. When
 * nothing can be asked, the answers lean opposite ways: the mask has every bit set, while the
 * skinning question gets false.
 */
#include "SkinningSupport.h"

#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/IShaderProgram.h"
#include "tessel/video/SRenderPass.h"

namespace tessel::collada {

u32 techniqueVertexAttributes(const video::CMaterial* material)
{
    const video::CMaterialRenderer* renderer = material != nullptr ? material->getMaterialRenderer() : nullptr;
    const auto* technique = renderer != nullptr ? renderer->getTechnique(material->getTechnique()) : nullptr;
    if (technique == nullptr) {
        return 0xFFFFFFFFu;
    }
    u32 mask = 0;
    // Tells a program whose own mask is 0 from passes without a program. Only the second case must
    // fall back to the full mask.
    bool asked = false;
    for (u8 p = 0; p < technique->passCount; ++p) {
        if (const video::IShaderProgram* program = technique->passes[p].program) {
            mask |= program->getVertexAttributeMask();
            asked = true;
        }
    }
    return asked ? mask : 0xFFFFFFFFu;
}

bool techniqueHasSkinningShader(const video::CMaterial* material, u8 technique)
{
    const video::CMaterialRenderer* renderer = material != nullptr ? material->getMaterialRenderer() : nullptr;
    const auto* entry = renderer != nullptr ? renderer->getTechnique(technique) : nullptr;
    if (entry == nullptr) {
        return false;
    }
    for (u8 p = 0; p < entry->passCount; ++p) {
        const video::IShaderProgram* program = entry->passes[p].program;
        if (program != nullptr && (program->getFlags() & video::IShaderProgram::FLAG_SKINNED) != 0) {
            return true;
        }
    }
    return false;
}

}  // namespace tessel::collada
