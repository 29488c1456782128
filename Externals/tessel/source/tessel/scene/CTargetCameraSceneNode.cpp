#include "tessel/scene/CTargetCameraSceneNode.h"

#include <cmath>

#include "tessel/core/quaternion.h"

namespace tessel::scene {

CTargetCameraSceneNode::CTargetCameraSceneNode(ISceneNode* target, const core::vector3df& position, s32 id)
    : CCameraSceneNode(id, position, core::vector3df(0, 0, 100)), m_TargetNode(target)
{
}

CTargetCameraSceneNode::~CTargetCameraSceneNode()
{
    m_TargetNode = nullptr;
}

bool CTargetCameraSceneNode::onRegisterSceneNode(u32 context)
{
    if (ISceneNode* target = getTargetNode()) {
        setTarget(target->getAbsolutePosition());
        updateAbsolutePosition();
        // The node's rotation follows the direction to the target (yaw about
        // Y, then pitch); the view itself comes from the look-at point.
        core::vector3df direction = getTarget() - getAbsolutePosition();
        if (direction.getLengthSQ() > 0.0f) {
            direction.normalize();
            const f32 yaw = std::atan2(direction.X, direction.Z);
            const f32 pitch = -std::asin(direction.Y);
            setRotationQuietly(core::quaternion(pitch, yaw, 0.0f));
        }
    } else {
        core::vector3df ahead(0, 0, -100);
        getAbsoluteTransformation().transformVect(ahead);
        setTarget(ahead);
    }
    return CCameraSceneNode::onRegisterSceneNode(context);
}

}  // namespace tessel::scene
