#pragma once

#include "tessel/core/matrix4.h"
#include "tessel/scene/ICameraSceneNode.h"
#include "tessel/scene/SCameraFrustum.h"

namespace tessel::scene {

// The engine's camera: a perspective (optionally without far plane) or
// orthographic projection, a right-handed look-at view from the node's
// absolute position towards the target, and the view frustum. Registered
// in the camera pass while it is its manager's active camera; drawing it
// hands projection and view to the driver.
class CCameraSceneNode : public ICameraSceneNode {
public:
    static constexpr f32 kDefaultFOV = 1.2566371f;  // 72 degrees
    static constexpr f32 kDefaultAspect = 1.3333334f;
    static constexpr f32 kDefaultNear = 1.0f;
    static constexpr f32 kDefaultFar = 3000.0f;

    CCameraSceneNode(s32 id = -1, const core::vector3df& position = core::vector3df(0, 0, 0),
                     const core::vector3df& target = core::vector3df(0, 0, 100), bool infiniteFarPlane = false);

    void render(u32 part) override;
    bool onRegisterSceneNode(u32 context) override;
    const core::aabbox3df& getBoundingBox() const override;
    void accept(IRenderableVisitor& visitor) override;
    bool remove() override;
    // The camera's own test never culls it.
    E_CULLING_TYPE getAutomaticCulling(u32 /*selector*/) const override { return EAC_OFF; }
    u32 getType() const override { return ESNT_CAMERA; }
    // Cameras are not copied.
    boost::intrusive_ptr<ISceneNode> clone() override { return nullptr; }
    void onSceneManagerChanged() override;
    bool OnEvent(const zkf::CoreEvent& event) override;

    void setProjectionMatrix(const core::matrix4& projection, bool orthogonal) override;
    const core::matrix4& getProjectionMatrix() override;
    const core::matrix4& getViewMatrix() const override { return m_view; }
    const core::matrix4& getViewProjectionMatrix() const { return m_viewProjection; }
    const core::matrix4& getInverseViewMatrix() const { return m_inverseView; }
    void setTarget(const core::vector3df& target) override { m_target = target; }
    const core::vector3df& getTarget() const override { return m_target; }
    void setUpVector(const core::vector3df& up) override { m_up = up; }
    const core::vector3df& getUpVector() const override { return m_up; }
    f32 getNearValue() const override { return m_near; }
    f32 getFarValue() const override { return m_far; }
    f32 getAspectRatio() const override { return m_aspect; }
    f32 getFOV() const override { return m_fov; }
    bool isInfiniteFarPlane() const override { return m_infiniteFarPlane; }
    void setNearValue(f32 value) override;
    void setFarValue(f32 value) override;
    void setAspectRatio(f32 ratio) override;
    void setFOV(f32 radians) override;
    void setInfiniteFarPlane(bool on) override;
    const SCameraFrustum& getViewFrustum() const override { return m_frustum; }
    bool isFrustumValid() const { return m_frustumValid; }
    void setInputReceiverEnabled(bool on) override { m_inputReceiverEnabled = on; }
    bool isInputReceiverEnabled() const override { return m_inputReceiverEnabled; }
    void setOrthogonal(bool orthogonal) override;
    f32 getOrthoHalfHeight() const override { return m_orthoHalfHeight; }
    void setOrthoHalfHeight(f32 halfHeight) override;
    void recalculateProjectionMatrix() override;
    bool isProjectionDirty() const { return (m_dirty & kProjectionDirty) != 0; }

    // Recomputes view, view-projection, inverse view and frustum from the
    // node's absolute position.
    void updateView();

    // The GPU analyzer's view override (developer tools): while set, render
    // hands the driver an infinite perspective and `view` times the
    // camera's translation instead. Off unless the tools switch it on.
    static void setViewOverride(bool on, const core::matrix4& view);

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

private:
    static constexpr u16 kProjectionDirty = 2;

    void recalculateAspectFromTarget();

    core::vector3df m_target;
    core::vector3df m_up{0, 1, 0};
    // Starts at 1 so that an orthographic camera that never set it still
    // gets a finite projection.
    f32 m_orthoHalfHeight = 1.0f;
    f32 m_fov = kDefaultFOV;
    f32 m_aspect = kDefaultAspect;
    f32 m_near = kDefaultNear;
    f32 m_far = kDefaultFar;
    bool m_infiniteFarPlane;
    bool m_inputReceiverEnabled = true;
    SCameraFrustum m_frustum;
    core::matrix4 m_projection;
    core::matrix4 m_view;
    core::matrix4 m_viewProjection;
    core::matrix4 m_inverseView;
    u16 m_dirty = kProjectionDirty;
    bool m_frustumValid = false;
};

}  // namespace tessel::scene
