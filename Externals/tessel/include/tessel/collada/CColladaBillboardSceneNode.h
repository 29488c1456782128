#pragma once

#include "tessel/collada/CColladaSceneNode.h"

namespace tessel::collada {

inline constexpr u32 ESNT_COLLADA_BILLBOARD = scene::makeSceneNodeType('d', 'a', 'e', 'b');

// The node of a node record that has billboard data: a Collada node that
// turns itself towards the active camera. Turning comes with the Collada
// node classes; the scene construction makes it like a plain node.
class CColladaBillboardSceneNode : public CColladaSceneNode {
public:
    using CColladaSceneNode::CColladaSceneNode;

    u32 getType() const override { return ESNT_COLLADA_BILLBOARD; }
};

}  // namespace tessel::collada
