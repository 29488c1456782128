#pragma once

#include "tessel/collada/CColladaMeshSceneNode.h"
#include "tessel/core/aabbox3d.h"
#include "tessel/core/matrix4.h"

namespace tessel::collada {

class ISkinnedMesh;

inline constexpr u32 ESNT_COLLADA_SKINNED_MESH = scene::makeSceneNodeType('d', 'a', 'e', 's');

// The node that shows the mesh of a controller instance. Its world
// transform and box are what the skinned mesh reports: the identity for
// vertices skinned into world space, else the bind-shape placement after
// the node's own; its absolute position is the centre of that box.
class CColladaSkinnedMeshSceneNode : public CColladaMeshSceneNode {
public:
    // Batch key of skinned nodes: never batched with static meshes.
    static constexpr s32 SkinnedBatchKey = static_cast<s32>(0xFFFF7FFEu);

    explicit CColladaSkinnedMeshSceneNode(scene::IMesh* mesh, s32 id = 0,
                                          const core::vector3df& position = core::vector3df(0, 0, 0),
                                          const core::quaternion& rotation = core::quaternion(0, 0, 0, 1),
                                          const core::vector3df& scale = core::vector3df(1, 1, 1));

    u32 getType() const override { return ESNT_COLLADA_SKINNED_MESH; }

    // Marks the box dirty when the mesh recomputed its box, and again after
    // the frame's step while the mesh skins in software.
    void onAnimate(f32 timeMs) override;
    using CColladaMeshSceneNode::onAnimate;
    // The mesh's box under getSkinTransformation, recomputed when dirty.
    const core::aabbox3df& getTransformedBoundingBox() const override;
    using CColladaMeshSceneNode::getTransformedBoundingBox;
    // The mesh's world transform of the node's absolute transformation.
    const core::matrix4& getSkinTransformation() const;
    const core::matrix4& getAbsoluteTransformation() const { return getSkinTransformation(); }

protected:
    ISkinnedMesh* getSkinnedMesh() const;

private:
    mutable core::matrix4 m_SkinTransform;
    mutable core::aabbox3df m_SkinBox;
};

}  // namespace tessel::collada
