#pragma once

#include "tessel/collada/CColladaSceneNode.h"

namespace tessel::collada {

inline constexpr u32 ESNT_COLLADA_BILLBOARD = scene::makeSceneNodeType('d', 'a', 'e', 'b');

// The node of a node record that has billboard data: a Collada node that
// turns itself towards the active camera whenever its absolute
// transformation is brought up to date. Kind 2 turns around a fixed axis;
// other kinds face the camera fully. Facing mode 2 follows the camera's
// viewing direction, other modes the direction to the camera.
class CColladaBillboardSceneNode : public CColladaSceneNode {
public:
    using CColladaSceneNode::CColladaSceneNode;

    u32 getType() const override { return ESNT_COLLADA_BILLBOARD; }

    // Without an active camera, as a plain node.
    bool updateAbsolutePosition() override;
    // The box grown to hold every orientation the billboard can take.
    void updateBoundingBox() override;
    // The box moved by the parent's absolute transformation (the node's own
    // rotation follows the camera), cached while the box is not dirty.
    const core::aabbox3df& getTransformedBoundingBox() const override;
    using CColladaSceneNode::getTransformedBoundingBox;

    // The record's billboard block: kind, facing mode, up vector, axis.
    struct SBillboard {
        u32 kind = 0;
        u32 facing = 0;
        core::vector3df up{0, 0, 1};
        core::vector3df axis{0, 1, 0};
    };
    // False without a record or block.
    bool getBillboard(SBillboard& out) const;

private:
    mutable core::aabbox3df m_WorldBox{0, 0, 0, 0, 0, 0};
};

}  // namespace tessel::collada
