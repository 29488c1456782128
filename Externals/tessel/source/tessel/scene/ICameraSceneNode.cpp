/*
 * Turns the rotation vector into the quaternion that ISceneNode stores, and starts the camera out
 * enabled.
 */
#include "tessel/scene/ICameraSceneNode.h"

namespace tessel::scene {

ICameraSceneNode::ICameraSceneNode(s32 id, const core::vector3df& position, const core::vector3df& rotation,
                                   const core::vector3df& scale)
    : ISceneNode(id, position, core::quaternion(rotation), scale)
{
    SetEnabled(true);
}

}  // namespace tessel::scene
