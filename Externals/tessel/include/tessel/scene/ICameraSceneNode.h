#pragma once

#include "tessel/scene/ISceneNode.h"
#include "zkf/event/EventReceiver.h"

namespace tessel::scene {

struct SCameraFrustum;

inline constexpr u32 ESNT_CAMERA = makeSceneNodeType('c', 'a', 'm', '_');

// What every camera offers: a projection, a view from its position towards
// a target, the frustum for culling. Events reach it as a framework
// receiver, which starts enabled.
class ICameraSceneNode : public ISceneNode, public zkf::EventReceiver {
public:
    // `rotation` is in Euler angles (radians).
    ICameraSceneNode(s32 id, const core::vector3df& position, const core::vector3df& rotation,
                     const core::vector3df& scale);

    virtual void setProjectionMatrix(const core::matrix4& projection, bool orthogonal) = 0;
    // Recomputed first when a projection parameter changed.
    virtual const core::matrix4& getProjectionMatrix() = 0;
    virtual const core::matrix4& getViewMatrix() const = 0;
    virtual void setTarget(const core::vector3df& target) = 0;
    virtual const core::vector3df& getTarget() const = 0;
    // The node the camera follows, if any.
    virtual ISceneNode* getTargetNode() const { return nullptr; }
    virtual void setUpVector(const core::vector3df& up) = 0;
    virtual const core::vector3df& getUpVector() const = 0;
    virtual f32 getNearValue() const = 0;
    virtual f32 getFarValue() const = 0;
    virtual f32 getAspectRatio() const = 0;
    virtual f32 getFOV() const = 0;
    virtual bool isInfiniteFarPlane() const = 0;
    virtual void setNearValue(f32 value) = 0;
    virtual void setFarValue(f32 value) = 0;
    virtual void setAspectRatio(f32 ratio) = 0;
    virtual void setFOV(f32 radians) = 0;
    virtual void setInfiniteFarPlane(bool on) = 0;
    virtual const SCameraFrustum& getViewFrustum() const = 0;
    virtual void setInputReceiverEnabled(bool on) = 0;
    virtual bool isInputReceiverEnabled() const = 0;
    bool isOrthogonal() const { return m_orthogonal; }
    virtual void setOrthogonal(bool orthogonal) = 0;
    virtual f32 getOrthoHalfHeight() const = 0;
    virtual void setOrthoHalfHeight(f32 halfHeight) = 0;
    virtual void recalculateProjectionMatrix() = 0;

protected:
    bool m_orthogonal = false;
};

}  // namespace tessel::scene
