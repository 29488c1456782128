/*
 * Skins meshes in the vertex shader: the joint matrices are handed to the material as parameters,
 * and the blending is left to the program. A material qualifies through accepts, which needs a
 * skinning shader with room for the joints. For drawing, onPrepareBufferForRendering refreshes the
 * buffer's forwarder, while update writes the matrices and the weight mask. Parameter ids are
 * remembered per renderer id, so they are shared by the materials of one renderer.
 */
#include "tessel/collada/CColladaHardwareSkinTechnique.h"

#include "SkinningSupport.h"
#include "tessel/collada/IColladaMesh.h"
#include "tessel/core/vector4d.h"
#include "tessel/debugger/CScopedProfileEvent.h"
#include "tessel/video/BufferTypes.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/IShaderProgram.h"
#include "tessel/video/SRenderPass.h"

namespace tessel::collada {

bool CColladaHardwareSkinTechnique::prepare(SSkinBufferEntry& entry, scene::CMeshBuffer* source,
                                            video::IVideoDriver* /*driver*/, bool /*shared*/,
                                            const SStreamDescriptor& /*process*/)
{
    prepareOutputBuffer(entry, source);
    // The vertices do not change from frame to frame here, only the matrices do, so static usage
    // fits the buffer.
    if (m_SkinVertexBuffer != nullptr) {
        m_SkinVertexBuffer->setUsage(video::EBU_STATIC);
    }
    entry.skinnedAttributes = 0;
    return false;
}

bool CColladaHardwareSkinTechnique::accepts(const video::CMaterial* material, u8 technique, u32 jointCount)
{
    if (!techniqueHasSkinningShader(material, technique)) {
        return false;
    }
    // Only the first pass of the technique is examined; its program stands for the others.
    const video::SRenderPass* pass = material->getMaterialRenderer()->getPass(technique, 0);
    const video::IShaderProgram* program = pass != nullptr ? pass->program : nullptr;
    if (program == nullptr) {
        return false;
    }
    const u16 id = program->getParameterIDBySemantic(video::ESPS_BONE_MATRICES, 0, 0);
    const video::SShaderParameterDef* bones = program->getParameter(0, id);
    // The shader's matrix array must hold each joint: an array of 32 accepts 32 joints and refuses
    // 33.
    if (bones == nullptr || bones->arraySize < jointCount) {
        return false;
    }
    if (m_SkinVertexBuffer != nullptr) {
        m_SkinVertexBuffer->setUsage(video::EBU_STATIC);
    }
    return true;
}

void CColladaHardwareSkinTechnique::update(u32 /*index*/, SSkinBufferEntry& entry, scene::CMeshBuffer* /*source*/,
                                           boost::intrusive_ptr<video::CMaterial> material)
{
    debugger::CScopedProfileEvent scope(debugger::EPS_SKIN);
    resolveJoints();
    const video::CMaterialRenderer* renderer = material ? material->getMaterialRenderer() : nullptr;
    if (renderer == nullptr) {
        return;
    }
    std::pair<u16, u16> ids(renderer->getParameterIDBySemantic(video::ESPS_BONE_MATRICES),
                            renderer->getParameterIDBySemantic(video::ESPS_WEIGHT_MASK));
    // A renderer no manager registered has no id of its own to key on.
    if (renderer->getId() != video::CMaterialRenderer::INVALID_ID) {
        // try_emplace inserts only when the id is new, so later calls use the pair stored by the
        // first.
        ids = m_ParameterIds.try_emplace(renderer->getId(), ids).first->second;
    }
    if (ids.first != video::CMaterialRenderer::INVALID_ID) {
        const u32 joints = getJointCount();
        for (u32 i = 0; i < joints; ++i) {
            // The offset shifts this buffer's joints within the array: with an offset of 10, joint
            // 2 is written to element 12.
            material->setParameterMatrix(ids.first, static_cast<u16>(i + entry.jointPaletteOffset),
                                         getSkinningMatrix(i));
        }
    }
    if (ids.second != video::CMaterialRenderer::INVALID_ID) {
        // 255 means no override, so the mesh's own influence count applies. The mask has four
        // components, hence the clamp: 2 influences give (1, 1, 0, 0), and 6 count as 4.
        u32 n = entry.weightCountOverride != 255 ? entry.weightCountOverride : getInfluenceCount();
        n = n < 4 ? n : 4;
        material->setParameterVector4(
            ids.second, 0,
            core::vector4df(n > 0 ? 1.0f : 0.0f, n > 1 ? 1.0f : 0.0f, n > 2 ? 1.0f : 0.0f, n > 3 ? 1.0f : 0.0f));
    }
}

u32 CColladaHardwareSkinTechnique::onPrepareBufferForRendering(u32 pass, u32 index, video::IVideoDriver* /*driver*/,
                                                               SSkinBufferEntry& entry, scene::CMeshBuffer* source)
{
    // Other passes leave the forwarder untouched, yet the answer is the same for each pass.
    if (pass == IColladaMesh::EBP_DRAW) {
        updateForwarder(index, entry, source);
    }
    return IColladaMesh::EBS_DRAW;
}

}  // namespace tessel::collada
