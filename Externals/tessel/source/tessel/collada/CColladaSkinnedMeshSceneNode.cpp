/*
 * Keeps a world-space bounding box for a mesh whose shape follows its joints, recomputing it only
 * on request. Construction and onAnimate mark the box dirty, getTransformedBoundingBox rebuilds it
 * through getSkinTransformation and clears the mark, and later requests return the cached
 * m_SkinBox. A mesh that is not an ISkinnedMesh still works, because the node's own absolute
 * transformation is used instead.
 */
#include "tessel/collada/CColladaSkinnedMeshSceneNode.h"

#include "tessel/collada/ISkinnedMesh.h"

namespace tessel::collada {

CColladaSkinnedMeshSceneNode::CColladaSkinnedMeshSceneNode(scene::IMesh* mesh, s32 id, const core::vector3df& position,
                                                           const core::quaternion& rotation,
                                                           const core::vector3df& scale)
    : CColladaMeshSceneNode(mesh, id, position, rotation, scale),
      m_SkinBox(3.4028235e38f, 3.4028235e38f, 3.4028235e38f, -3.4028235e38f, -3.4028235e38f, -3.4028235e38f)
{
    // The box starts inverted, minimum above maximum, which means empty. Marking it dirty makes
    // the first request replace it.
    setFlagBits(scene::ESNF_BOUNDING_BOX_POSITION | scene::ESNF_BOX_DIRTY, true);
    setBatchKey(SkinnedBatchKey);
}

ISkinnedMesh* CColladaSkinnedMeshSceneNode::getSkinnedMesh() const
{
    return dynamic_cast<ISkinnedMesh*>(getMesh().get());
}

void CColladaSkinnedMeshSceneNode::onAnimate(f32 timeMs)
{
    ISkinnedMesh* mesh = getSkinnedMesh();
    if (mesh != nullptr && (mesh->getSkinFlags() & ISkinnedMesh::ESF_BOX_UPDATED) != 0) {
        setFlagBits(scene::ESNF_BOX_DIRTY, true);
    }
    CColladaMeshSceneNode::onAnimate(timeMs);
    // With software skinning the box is marked dirty after each animation step, whatever the skin
    // flags said before it.
    if (mesh != nullptr && mesh->isSoftwareSkinning()) {
        setFlagBits(scene::ESNF_BOX_DIRTY, true);
    }
}

const core::matrix4& CColladaSkinnedMeshSceneNode::getSkinTransformation() const
{
    const core::matrix4& node = CColladaMeshSceneNode::getAbsoluteTransformation();
    if (ISkinnedMesh* mesh = getSkinnedMesh()) {
        mesh->getWorldTransform(m_SkinTransform, node);
    } else {
        m_SkinTransform = node;
    }
    return m_SkinTransform;
}

const core::aabbox3df& CColladaSkinnedMeshSceneNode::getTransformedBoundingBox() const
{
    if ((getFlags() & scene::ESNF_BOX_DIRTY) != 0) {
        core::aabbox3df box = getBoundingBox();
        // An empty box stays inverted on some axis and is stored untransformed, since a matrix
        // could turn its huge corners into a box that looks valid.
        if (box.MinEdge.X <= box.MaxEdge.X && box.MinEdge.Y <= box.MaxEdge.Y && box.MinEdge.Z <= box.MaxEdge.Z) {
            getSkinTransformation().transformBoxEx(box);
        }
        m_SkinBox = box;
        // The cache bit is the node's; clearing it changes no observable state.
        const_cast<CColladaSkinnedMeshSceneNode*>(this)->setFlagBits(scene::ESNF_BOX_DIRTY, false);
    }
    return m_SkinBox;
}

}  // namespace tessel::collada
