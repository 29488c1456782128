/*
 * Puts each mesh buffer of one mesh into the scene manager's render lists and later draws it when
 * asked for that part. Registration and drawing are tied by the part number, which is the buffer
 * index plus one. The node works without a mesh: it then registers nothing, draws nothing and
 * reports an inverted box. Materials come straight from the mesh, so node and mesh share them.
 */
#include "tessel/scene/CMeshSceneNode.h"

#include <limits>

#include "tessel/scene/CMeshBuffer.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ESceneNodeRenderPass.h"
#include "tessel/scene/IRenderableVisitor.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialVertexAttributeMap.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::scene {

namespace {

// Minimum above maximum, so the box encloses no point, unlike a zero box, which would still hold
// the origin.
const core::aabbox3df kNoMeshBox(core::vector3df(std::numeric_limits<f32>::max()),
                                 core::vector3df(-std::numeric_limits<f32>::max()));

}  // namespace

CMeshSceneNode::CMeshSceneNode(IMesh* mesh, s32 id, const core::vector3df& position, const core::quaternion& rotation,
                               const core::vector3df& scale)
    : IMeshSceneNode(id, position, rotation, scale), m_mesh(mesh)
{
}

bool CMeshSceneNode::onRegisterSceneNode(u32 context)
{
    CSceneManager* manager = getSceneManager();
    if (!m_mesh || manager == nullptr) {
        return true;
    }
    const bool receiver = isShadowReceiver();
    for (u32 i = 0; i < m_mesh->getMeshBufferCount(); ++i) {
        video::CMaterial* material = m_mesh->getMaterial(i).get();
        // Part 0 is refused by render(), hence i + 1: a mesh with two buffers registers parts 1
        // and 2, which render() turns back into 0 and 1. A shadow receiver gets a second entry for
        // the same part.
        manager->registerNodeForRendering(this, context, material, i + 1, ESNRP_AUTOMATIC);
        if (receiver) {
            manager->registerNodeForRendering(this, context, material, i + 1, ESNRP_SHADOW_RECEIVER);
        }
    }
    return true;
}

void CMeshSceneNode::render(u32 part)
{
    CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager != nullptr ? manager->getCurrentDriver() : nullptr;
    if (!m_mesh || driver == nullptr || part == 0) {
        return;
    }
    driver->setTransform(video::ETS_WORLD, getAbsoluteTransformation());
    const u32 index = part - 1;
    boost::intrusive_ptr<CMeshBuffer> buffer(m_mesh->getMeshBuffer(index));
    if (!buffer) {
        return;
    }
    driver->setMaterial(m_mesh->getMaterial(index), m_mesh->getMaterialVertexAttributeMap(index));
    driver->drawMeshBuffer(buffer);
}

const core::aabbox3df& CMeshSceneNode::getBoundingBox() const
{
    return m_mesh ? m_mesh->getBoundingBox() : kNoMeshBox;
}

void CMeshSceneNode::accept(IRenderableVisitor& visitor)
{
    visitor.visit(*this, 0);
}

video::CMaterial* CMeshSceneNode::getMaterial(u32 index) const
{
    return m_mesh ? m_mesh->getMaterial(index).get() : nullptr;
}

u32 CMeshSceneNode::getMaterialCount() const
{
    return m_mesh ? m_mesh->getMeshBufferCount() : 0;
}

boost::intrusive_ptr<ISceneNode> CMeshSceneNode::clone()
{
    boost::intrusive_ptr<IMesh> mesh = m_mesh ? m_mesh->clone() : nullptr;
    boost::intrusive_ptr<CMeshSceneNode> copy(
        new CMeshSceneNode(mesh.get(), getID(), getPosition(), getRotation(), getScale()));
    // The constructor takes only the id and the transform, so these two fields must be carried
    // over by hand.
    copy->m_culling = m_culling;
    copy->m_type = m_type;
    return copy;
}

}  // namespace tessel::scene
