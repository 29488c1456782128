#pragma once

#include "tessel/collada/CColladaMeshSceneNode.h"

namespace tessel::collada {

inline constexpr u32 ESNT_COLLADA_SKINNED_MESH = scene::makeSceneNodeType('d', 'a', 'e', 's');

// The node that shows the mesh of a controller instance. It is its own type
// so that emitters and animations tell skinned meshes from plain ones;
// drawing is the mesh node's.
class CColladaSkinnedMeshSceneNode : public CColladaMeshSceneNode {
public:
    using CColladaMeshSceneNode::CColladaMeshSceneNode;

    u32 getType() const override { return ESNT_COLLADA_SKINNED_MESH; }
};

}  // namespace tessel::collada
