#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/line3d.h"
#include "tessel/core/vector2d.h"
#include "tessel/core/vector3d.h"

class Car;
namespace tessel::scene {
class CCameraSceneNode;
class CSceneManager;
}  // namespace tessel::scene

// The camera of a race and of the grand-prix map screen; it owns one engine
// camera node named "cameraObject".
//
// In a race it follows a car from behind and above with three springs: the
// look-at point is pulled towards a point ahead of the car, the yaw swings
// the view round the vertical axis when the car heads to one side, and the
// field of view widens with speed (or goes to a fixed zoom during a swipe
// event). Every spring is stepped semi-implicitly: the velocity first, then
// the value with the new velocity.
//
// On the map screen the field of view is the zoom, clamped to its limits and
// blended with a flatter view when zoomed in, and the look-at point stays
// inside the bounds of the town's objects.
//
// The tunables are game options read by name when they are used, so an
// option edited at run time acts on the next update. Main thread only.
class RaceCamera {
public:
    // Hangs the node under the game's scene manager's root and makes it the
    // active camera; without a scene manager the node stays on its own.
    RaceCamera();
    // Removes the node from the scene and forgets the car.
    ~RaceCamera();
    RaceCamera(const RaceCamera&) = delete;
    RaceCamera& operator=(const RaceCamera&) = delete;

    // ---- Race ----
    // Snaps the camera to `car` with the race options. Null is ignored.
    void SetupForRace(Car* car);
    // One sub-step of `milliseconds`, after the car's own; nothing without a
    // followed car.
    void UpdateRace(float milliseconds);
    // The race state sets the car again once it is built; not owned.
    void SetFollowedCar(Car* car) { m_car = car; }
    Car* GetFollowedCar() const { return m_car; }
    // Added to both position and look-at point when the node is set.
    void SetShakeOffset(const tessel::core::vector3df& offset) { m_shakeOffset = offset; }
    void ClearShakeOffset() { m_shakeOffset = tessel::core::vector3df(0.0f, 0.0f, 0.0f); }
    // The node's world position.
    tessel::core::vector3df GetPosition() const;
    // The point shown at the screen anchor: the look-at point minus the
    // anchor offset.
    tessel::core::vector3df GetFocusPoint();
    // The ray from the camera through a screen point, from the scene's
    // collision manager; a ray of zeros without one.
    tessel::core::line3df GetScreenRay(const tessel::core::vector2di& screen);
    // Where that ray's line meets the plane y = height; (0, 0, 0) when it
    // never does.
    tessel::core::vector3df ScreenToGround(const tessel::core::vector2di& screen, float height);

    // ---- Map view ----
    // Clamps to the zoom limits and sets the flat blend from the result.
    void SetFOV(float fov);
    // A positive delta zooms in.
    void ZoomByWheel(float delta);
    void ResetFOV();
    // The look-at point, kept inside the bounds.
    void SetTarget(const tessel::core::vector3df& point);
    // Looks so that `point` shows at the screen anchor.
    void FocusOn(const tessel::core::vector3df& point);
    // Fractions of the screen size; (0.5, 0.5) is the centre.
    void SetAnchor(const tessel::core::vector2df& anchor) { m_anchor = anchor; }
    // The bounds around every visible object of the town, with a margin; a
    // town without any leaves them cleared, which clamps nothing.
    void ComputeBoundsFromTown();
    // Once per frame: applies the state as it is (the map view does not
    // ease).
    void UpdateMapView(float milliseconds);
    void ClearBounds();
    tessel::core::vector3df ClampToBounds(const tessel::core::vector3df& point) const;
    // The ground step from the anchor's screen point to the centre's; zero
    // when they are less than a pixel apart.
    tessel::core::vector3df GetAnchorOffset();

    // The names the map screen uses.
    void SetScreenAnchor(const tessel::core::vector2df& anchor) { SetAnchor(anchor); }
    void CenterOn(const tessel::core::vector3df& point) { FocusOn(point); }
    void ApplyFovOption() { ResetFOV(); }
    void ComputeMapBounds() { ComputeBoundsFromTown(); }
    const boost::intrusive_ptr<tessel::scene::CCameraSceneNode>& GetCameraNode() const { return m_node; }

    // ---- Common ----
    void SetNear(float value);
    void SetFar(float value);
    void SetPosition(const tessel::core::vector3df& position);
    // Hands field of view, position, target and up vector to the node.
    void Apply();
    // The position from the look-at point, the yaw and the view height and
    // distance.
    void UpdatePositionFromTarget();
    // The map view's height, distance, zoom limits, flat view and clip
    // distances.
    void LoadViewOptions();

    const boost::intrusive_ptr<tessel::scene::CCameraSceneNode>& GetNode() const { return m_node; }
    uint32_t GetScreenWidth() const { return m_screenWidth; }
    uint32_t GetScreenHeight() const { return m_screenHeight; }
    float GetViewHeight() const { return m_viewHeight; }
    float GetViewDistance() const { return m_viewDistance; }
    // Radians.
    float GetFieldOfView() const { return m_fov; }
    float GetMinFOV() const { return m_minFov; }
    float GetMaxFOV() const { return m_maxFov; }
    float GetFar() const { return m_far; }
    float GetNear() const { return m_near; }
    float GetFlatFOV() const { return m_flatFov; }
    float GetFlatHeight() const { return m_flatHeight; }
    float GetFlatBlend() const { return m_flatBlend; }
    const tessel::core::vector3df& GetStoredPosition() const { return m_position; }
    const tessel::core::vector3df& GetLookAt() const { return m_lookAt; }
    const tessel::core::vector3df& GetLookAtVelocity() const { return m_lookAtVelocity; }
    float GetFovVelocity() const { return m_fovVelocity; }
    // Degrees, and degrees per second.
    float GetYaw() const { return m_yaw; }
    float GetYawVelocity() const { return m_yawVelocity; }
    float GetQteSpringConstant() const { return m_qteSpring; }
    float GetQteDamping() const { return m_qteDamping; }
    // Minimum X, maximum X, minimum Z, maximum Z.
    const float* GetBounds() const { return m_bounds; }
    const tessel::core::vector3df& GetShakeOffset() const { return m_shakeOffset; }
    const tessel::core::vector2df& GetAnchor() const { return m_anchor; }

private:
    // A fresh perspective projection for the node from the field of view,
    // the screen's aspect and the clip options.
    void SetPerspective();
    tessel::scene::CSceneManager* GetSceneManager() const;

    uint32_t m_screenWidth = 0;
    uint32_t m_screenHeight = 0;
    float m_viewHeight = 0.0f;
    float m_viewDistance = 0.0f;
    float m_fov = 0.0f;
    float m_minFov = 0.0f;
    float m_maxFov = 0.0f;
    float m_far = 0.0f;
    float m_near = 0.0f;
    float m_flatFov = 0.0f;
    float m_flatHeight = 0.0f;
    float m_flatBlend = 0.0f;
    tessel::core::vector3df m_position;
    tessel::core::vector3df m_lookAt;
    tessel::core::vector3df m_lookAtVelocity;
    float m_fovVelocity = 0.0f;
    float m_yaw = 0.0f;
    float m_yawVelocity = 0.0f;
    float m_qteSpring = 0.0f;
    float m_qteDamping = 0.0f;
    float m_bounds[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    tessel::core::vector3df m_shakeOffset;
    tessel::core::vector2df m_anchor{0.5f, 0.5f};
    boost::intrusive_ptr<tessel::scene::CCameraSceneNode> m_node;
    Car* m_car = nullptr;
};
