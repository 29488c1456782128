/*
 * Chooses the world matrix a skinned mesh is drawn with and hands processed vertex data back to
 * the driver after a draw. The choice rests on m_SkinFlags and on bit 0 of the buffer flags, which
 * onBufferDrawn clears for buffer 0.
 */
#include "tessel/collada/ISkinnedMesh.h"

#include "tessel/scene/CMeshBuffer.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::collada {

void ISkinnedMesh::getTransformedBoundingBox(core::aabbox3df& out, const core::matrix4& /*matrix*/) const
{
    out = getBoundingBox();
}

void ISkinnedMesh::setWorldTransform(video::IVideoDriver* driver, const core::matrix4& matrix,
                                     const core::aabbox3df& worldBox)
{
    core::matrix4 world;
    getWorldTransform(world, matrix);
    IColladaMesh::setWorldTransform(driver, world, worldBox);
}

void ISkinnedMesh::getWorldTransform(core::matrix4& out, const core::matrix4& node)
{
    if ((m_SkinFlags & ESF_SOFTWARE) != 0) {
        out = core::matrix4();
        return;
    }
    if ((getBufferFlags() & 1u) != 0) {
        // The copy must come before the inversion, which reads m_NodeMatrix. Both run once per
        // request because they clear their own flag.
        if ((m_SkinFlags & ESF_COPY_NODE_MATRIX) != 0) {
            m_NodeMatrix = node;
            m_SkinFlags &= ~u32{ESF_COPY_NODE_MATRIX};
        }
        if ((m_SkinFlags & ESF_INVERT_NODE_MATRIX) != 0) {
            m_NodeMatrix.getInverse(m_NodeMatrixInverse);
            m_SkinFlags &= ~u32{ESF_INVERT_NODE_MATRIX};
        }
        // If the node has not moved since the copy, the product cancels to the identity, apart
        // from rounding; otherwise it holds just the movement since then.
        out = node * m_NodeMatrixInverse;
        return;
    }
    out = node * getBindShapeMatrix();
}

void ISkinnedMesh::onBufferDrawn(video::IVideoDriver* driver, u32 index)
{
    scene::CMeshBuffer* buffer = getMeshBuffer(index);
    video::CVertexStreams* streams = buffer != nullptr ? buffer->getVertexStreams() : nullptr;
    if (driver == nullptr || streams == nullptr) {
        return;
    }
    // The release needs the processed layout, which only software skinning
    // keeps in place.
    const bool borrowed = (m_SkinFlags & ESF_ACTIVE) == 0 && !isSoftwareSkinning();
    if (borrowed) {
        setSoftwareSkinning(true);
    }
    const u32 mask = streams->getAttributeMask() & getProcessedAttributes(index) & 0x03FC8001u;
    driver->releaseProcessedBuffer(0, *streams, mask, getVertexProcessor(index));
    // The flags have 32 bits, and a shift by 32 or more would be undefined.
    if (index < 32) {
        setBufferFlags(getBufferFlags() & ~(1u << index));
    }
    if (borrowed) {
        setSoftwareSkinning(false);
    }
}

}  // namespace tessel::collada
