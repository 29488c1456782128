/*
 * Drives one camera node in two ways: a map view that looks at a point held inside the town's
 * bounds, and a race view that follows a car on damped springs. Both derive the eye's position
 * from the look-at point, the yaw, the height and the distance in UpdatePositionFromTarget, then
 * hand everything to the node in Apply. The members hold the state and the node receives it, so a
 * changed member shows only after Apply. SetupForRace has to bind a car before UpdateRace does
 * anything.
 */
#include "Game/Racing/RaceCamera.h"

#include <algorithm>
#include <cmath>

#include "Game/Game.h"
#include "Game/Racing/Car.h"
#include "Game/Racing/QuickTimeEvent.h"
#include "Game/Scene/SceneUtils.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"
#include "GameOptions/GameOptions.h"
#include "tessel/core/matrix4.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CCollisionManager.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/IVideoDriver.h"

namespace racecamera {

using tessel::core::vector2di;
using tessel::core::vector3df;

constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;

// Where the map view starts looking: the middle of a town.
const vector3df kMapCentre(5500.0f, 0.0f, 5500.0f);
// The map bounds start inverted from these and grow by the margin on every
// side once the objects are in.
constexpr float kBoundsStartMin = 72000.0f;
constexpr float kBoundsStartMax = 0.0f;
constexpr float kBoundsMargin = 1200.0f;
// The heading's sideways share from which the yaw leans to that side.
constexpr float kYawLeanThreshold = 0.05f;
// The share of the car's look-ahead the chase point takes at full zoom.
constexpr float kLookAheadShare = 0.6f;
// The look-at point never outruns the car by more than this factor.
constexpr float kLookAtSpeedFactor = 1.5f;

// `v` turned about the vertical axis by `degrees`: x' = x cos - z sin,
// z' = x sin + z cos.
vector3df RotateAboutY(const vector3df& v, float degrees)
{
    vector3df turned = v;
    turned.rotateXZBy(degrees);
    return turned;
}

}  // namespace racecamera

using tessel::core::vector2df;
using tessel::core::vector2di;
using tessel::core::vector3df;

RaceCamera::RaceCamera()
{
    m_node = new tessel::scene::CCameraSceneNode(-1, vector3df(10.0f, 10.0f, -20.0f), vector3df(0.0f, 0.0f, 0.0f));
    m_node->setName("cameraObject");
    tessel::scene::CSceneManager* scene = GetSceneManager();
    if (scene != nullptr) {
        scene->getRootSceneNode()->addChild(m_node.get());
        scene->setActiveCamera(m_node.get());
    }

    tessel::video::IVideoDriver* driver = scene != nullptr ? scene->getVideoDriver() : nullptr;
    if (driver == nullptr && Game::GetInstance() != nullptr) {
        driver = Game::GetInstance()->GetVideoDriver();
    }
    if (driver != nullptr) {
        const vector2di size = driver->getScreenSize();
        // A negative size becomes 0 first, since the unsigned cast would turn -1 into a huge
        // width.
        m_screenWidth = static_cast<uint32_t>(std::max(size.X, 0));
        m_screenHeight = static_cast<uint32_t>(std::max(size.Y, 0));
    }
    m_fov = GameOptions::GetFloat("CameraFOV");
    m_flatBlend = 0.0f;
    // The field of view and the flat blend are set before this call because it already derives a
    // position and applies the view to the node.
    LoadViewOptions();

    m_car = nullptr;
    m_anchor = vector2df(0.5f, 0.5f);
    m_lookAt = racecamera::kMapCentre;
    m_position = vector3df(0.0f, 0.0f, 0.0f);
    m_lookAtVelocity = vector3df(0.0f, 0.0f, 0.0f);
    m_shakeOffset = vector3df(0.0f, 0.0f, 0.0f);
    SetPosition(vector3df(0.0f, 0.0f, 0.0f));
    SetNear(m_near);
    SetFar(m_far);
    // Derives the eye's position from the look-at point, which replaces the origin set above.
    SetTarget(m_lookAt);

    SetPerspective();

    ClearBounds();
    m_qteSpring = GameOptions::GetFloat("CameraQTESpringConst");
    // Damping of a unit mass on this spring: a ratio of 1 reaches the target as fast as possible
    // without overshoot. A constant of 16 with ratio 1 gives 2 * 1 * 4 = 8.
    m_qteDamping = 2.0f * GameOptions::GetFloat("CameraQTEDampRatio") * std::sqrt(m_qteSpring);
    Apply();
}

RaceCamera::~RaceCamera()
{
    if (m_node) {
        // The constructor made the node a child of the scene's root, so it is taken out there
        // before the pointer is let go.
        m_node->remove();
        m_node = nullptr;
    }
    m_car = nullptr;
}

tessel::scene::CSceneManager* RaceCamera::GetSceneManager() const
{
    // The node's own scene comes first and the game's is the fallback; callers must expect null
    // when there is neither.
    if (m_node && m_node->getSceneManager() != nullptr) {
        return m_node->getSceneManager();
    }
    Game* game = Game::GetInstance();
    return game != nullptr ? game->GetSceneManager() : nullptr;
}

void RaceCamera::LoadViewOptions()
{
    // Height and distance go back to the map view's values after a race has replaced them; the
    // field of view stays as it is.
    m_viewHeight = GameOptions::GetFloat("CameraY");
    m_viewDistance = GameOptions::GetFloat("CameraXZ");
    m_minFov = GameOptions::GetFloat("CameraMinFOV");
    m_maxFov = GameOptions::GetFloat("CameraMaxFOV");
    m_flatFov = GameOptions::GetFloat("CameraFlatFOV");
    m_flatHeight = GameOptions::GetFloat("CameraFlatY");
    SetNear(GameOptions::GetFloat("CameraNear"));
    SetFar(GameOptions::GetFloat("CameraFar"));
    UpdatePositionFromTarget();
}

void RaceCamera::SetPerspective()
{
    // Without a screen size (a driver that never opened a window) the
    // engine's default aspect stands in for width / height.
    const float aspect = m_screenHeight != 0 ? static_cast<float>(m_screenWidth) / static_cast<float>(m_screenHeight)
                                             : tessel::scene::CCameraSceneNode::kDefaultAspect;
    // The field of view is taken from m_fov as it stands, so callers set it before they call this.
    const float nearValue = GameOptions::GetFloat("CameraNear");
    const float farValue = GameOptions::GetFloat("CameraFar");
    tessel::core::matrix4 projection;
    tessel::core::matrix4::setPerspective(projection, m_fov, aspect, nearValue, farValue);
    // The node rebuilds its projection from its own values whenever the
    // field of view is set again: it gets the same aspect so that it
    // rebuilds this matrix.
    m_node->setAspectRatio(aspect);
    m_node->setProjectionMatrix(projection, false);
}

void RaceCamera::SetNear(float value)
{
    m_near = value;
    m_node->setNearValue(value);
    Apply();
}

void RaceCamera::SetFar(float value)
{
    m_far = value;
    m_node->setFarValue(value);
    Apply();
}

void RaceCamera::SetPosition(const vector3df& position)
{
    // The eye moves alone, without the shake offset, and only until UpdatePositionFromTarget
    // derives it again.
    m_position = position;
    m_node->setPosition(position);
}

void RaceCamera::Apply()
{
    m_node->setFOV(m_fov);
    // The shake is added to the eye and the target alike, so the picture shifts without turning,
    // and m_position and m_lookAt stay free of it.
    m_node->setPosition(m_position + m_shakeOffset);
    m_node->setTarget(m_lookAt + m_shakeOffset);
    m_node->setUpVector(vector3df(0.0f, 1.0f, 0.0f));
    // Brings the absolute position up to date at once, which is what GetPosition reads.
    m_node->updateAbsolutePositionRecursive(true, true);
}

void RaceCamera::UpdatePositionFromTarget()
{
    const float angle = GameOptions::GetFloat("CameraAngle");
    // The yaw turns the pair of tilt angles and not the finished offset. With an angle of 45, no
    // yaw and height and distance both 1000, a is -45 and b is 45 degrees, and the offset is about
    // (500, 500, -707).
    const vector3df angles = racecamera::RotateAboutY(vector3df(-angle, 0.0f, angle), m_yaw);
    const float a = angles.X * racecamera::kDegreesToRadians;
    const float b = angles.Z * racecamera::kDegreesToRadians;
    // A blend of 0 gives the normal view height and 1 the flat one; 0.25 lies a quarter of the way
    // between them.
    const float height = m_viewHeight + (m_flatHeight - m_viewHeight) * m_flatBlend;
    const vector3df offset(m_viewDistance * std::sin(b) * std::cos(a), height * std::cos(b) * std::cos(a),
                           m_viewDistance * std::sin(a));
    m_position = m_lookAt + offset;
}

void RaceCamera::SetupForRace(Car* car)
{
    // A null car changes nothing, so a car bound earlier stays bound.
    if (car == nullptr) {
        return;
    }
    m_car = car;
    m_viewHeight = GameOptions::GetFloat("CameraRaceY");
    m_viewDistance = GameOptions::GetFloat("CameraRaceXZ");
    m_fov = GameOptions::GetFloat("CameraRaceStartFOV");
    m_near = GameOptions::GetFloat("CameraNear");
    m_far = GameOptions::GetFloat("CameraFar");
    m_flatBlend = 0.0f;

    // Starting on the car with all velocities at zero gives the springs no distance to catch up
    // and no motion left from an earlier race.
    m_lookAt = car->getPosition();
    m_lookAtVelocity = vector3df(0.0f, 0.0f, 0.0f);
    m_fovVelocity = 0.0f;
    m_yaw = 0.0f;
    m_yawVelocity = 0.0f;
    m_shakeOffset = vector3df(0.0f, 0.0f, 0.0f);

    SetPerspective();

    SetTarget(m_lookAt);
    m_node->setNearValue(m_near);
    m_node->setFarValue(m_far);
    Apply();
}

void RaceCamera::UpdateRace(float milliseconds)
{
    // Each frame first picks a zoom from the speed or the event, then moves yaw, field of view and
    // look-at point on their springs, and last derives the eye's position from the results.
    if (m_car == nullptr) {
        return;
    }
    Car& car = *m_car;
    const float seconds = milliseconds * 0.001f;
    const QuickTimeEvent* event = car.GetQuickTimeEvent();
    const int32_t eventType = event != nullptr ? event->GetType() : QuickTimeEvent::kNone;
    const float speed = car.GetEffectiveSpeed();
    const float minFov = GameOptions::GetFloat("CameraRaceMinFOV");
    const float maxFov = GameOptions::GetFloat("CameraRaceMaxFOV");

    // The zoom runs from 0 at a standstill to 1 at full speed, so 30 of 60 gives 0.5. A swipe
    // event replaces it with a fixed option, but only while the car moves.
    float zoom = 0.0f;
    if (speed != 0.0f) {
        if (eventType == QuickTimeEvent::kSwipe) {
            zoom = GameOptions::GetFloat("CameraQTETgtZoom");
        } else if (car.GetMaxSpeed() != 0.0f) {
            zoom = speed / car.GetMaxSpeed();
        }
    }
    // Taken from the eased field of view and not from the zoom target, so the look-ahead grows as
    // smoothly as the picture widens. With limits of 40 and 60, a field of 55 gives 0.75, and 0.75
    // * 0.6 = 0.45 of the offset is used. The two limits must differ.
    const float widening = (m_fov - minFov) / (maxFov - minFov);

    const vector3df chase = car.IsInTrackAnimation()
                                ? car.getAbsolutePosition()
                                : car.getPosition() + car.GetLookAheadOffset() * widening * racecamera::kLookAheadShare;
    // Turning the heading back by the camera angle makes its X the share that runs across the
    // view, which decides the lean below.
    const vector3df heading = racecamera::RotateAboutY(car.GetHeading(), -GameOptions::GetFloat("CameraAngle"));

    // A tap event and a coasting car hold yaw and zoom where they are.
    if (eventType != QuickTimeEvent::kTap && (car.IsAccelerating() || speed <= 0.0f)) {
        // Between the two thresholds the target is the present yaw: the spring term is then zero
        // and damping alone brings the turn to rest.
        float yawTarget = m_yaw;
        if (heading.X <= -racecamera::kYawLeanThreshold) {
            yawTarget = GameOptions::GetFloat("CameraRotYMin") * zoom;
        } else if (heading.X >= racecamera::kYawLeanThreshold) {
            yawTarget = GameOptions::GetFloat("CameraRotYMax") * zoom;
        }
        // Pull towards the target minus a brake on the velocity. The velocity is updated first and
        // the new one moves the yaw; the field of view and the look-at point are stepped in the
        // same order.
        const float yawAcceleration = -GameOptions::GetFloat("CameraRotYConSpring") * (m_yaw - yawTarget) -
                                      GameOptions::GetFloat("CameraRotYDampSpring") * m_yawVelocity;
        m_yawVelocity += yawAcceleration * seconds;
        m_yaw += m_yawVelocity * seconds;

        // With limits of 40 and 60 a zoom of 0.5 aims at 50 degrees.
        const float fovTarget = minFov + (maxFov - minFov) * zoom;
        float fovAcceleration = 0.0f;
        if (eventType == QuickTimeEvent::kSwipe) {
            // These two constants were read once in the constructor, while the other springs read
            // their options each frame.
            fovAcceleration = -m_qteSpring * (m_fov - fovTarget) - m_qteDamping * m_fovVelocity;
        } else {
            // One option is both the spring constant and the damping.
            const float spring = GameOptions::GetFloat("CameraZoomConSpring");
            fovAcceleration = -spring * (m_fov - fovTarget) - spring * m_fovVelocity;
        }
        m_fovVelocity += fovAcceleration * seconds;
        m_fov += m_fovVelocity * seconds;
    }

    // The look-at point trails the chase point by this much, and the spring pulls against it.
    const vector3df lag = m_lookAt - chase;
    const vector3df lookAtAcceleration = lag * -GameOptions::GetFloat("CameraLookAtConSpring") -
                                         m_lookAtVelocity * GameOptions::GetFloat("CameraLookAtDampSpring");
    m_lookAtVelocity += lookAtAcceleration * seconds;
    // The limit scales the whole velocity, so its direction is kept: at speed 20 the limit is 30,
    // and a length of 45 shrinks by 30 / 45. A standing car sets no limit, because one of 0 would
    // freeze the view before it has caught up.
    if (speed != 0.0f) {
        const float length = m_lookAtVelocity.getLength();
        if (length > 0.0f) {
            m_lookAtVelocity *= std::min(length, racecamera::kLookAtSpeedFactor * speed) / length;
        }
    }
    // Written directly and not through SetTarget, so the map's bounds do not hold back the chase.
    m_lookAt += m_lookAtVelocity * seconds;

    m_node->setFOV(m_fov);
    UpdatePositionFromTarget();
    Apply();
}

vector3df RaceCamera::GetPosition() const
{
    // This is the node's position as last applied, with the shake offset in it, unlike m_position.
    return m_node->getAbsolutePosition();
}

vector3df RaceCamera::GetFocusPoint()
{
    // The reverse of FocusOn: taking the offset away gives the ground point seen at the anchor and
    // not the one at the screen's centre.
    return m_lookAt - GetAnchorOffset();
}

tessel::core::line3df RaceCamera::GetScreenRay(const vector2di& screen)
{
    tessel::scene::CSceneManager* scene = GetSceneManager();
    if (scene == nullptr || scene->getCollisionManager() == nullptr) {
        // Without a scene to pick in, the ray has no length and starts and ends at the origin.
        return tessel::core::line3df(0, 0, 0, 0, 0, 0);
    }
    // The frustum the ray is taken from is otherwise only brought up to
    // date when the scene is drawn.
    m_node->updateView();
    return scene->getCollisionManager()->getRayFromScreenCoordinates(screen, m_node.get());
}

vector3df RaceCamera::ScreenToGround(const vector2di& screen, float height)
{
    vector3df ground;
    SceneUtils::PickOnHorizontalPlane(ground, GetScreenRay(screen), height);
    return ground;
}

void RaceCamera::SetFOV(float fov)
{
    // The clamp needs the minimum to be no greater than the maximum. Races set m_fov directly and
    // so are not held to these map limits.
    m_fov = std::clamp(fov, m_minFov, m_maxFov);
    const float flatFov = GameOptions::GetFloat("CameraFlatFOV");
    // The blend rises as the view zooms in below the flat field of view: with a minimum of 20 and
    // a flat value of 40, 30 gives 1 - 10 / 20 = 0.5, 20 gives 1, and 40 or more gives 0.
    m_flatBlend = m_fov <= flatFov ? 1.0f - (m_fov - m_minFov) / (flatFov - m_minFov) : 0.0f;
    UpdatePositionFromTarget();
    Apply();
}

void RaceCamera::ZoomByWheel(float delta)
{
    // With a speed of 2, a delta of 1 takes a field of 40 to 38, which zooms in.
    SetFOV(m_fov - delta * GameOptions::GetFloat("CameraWheelSpeed"));
}

void RaceCamera::ResetFOV()
{
    // Going through SetFOV keeps the limits and brings the flat blend back in line.
    SetFOV(GameOptions::GetFloat("CameraFOV"));
}

void RaceCamera::SetTarget(const vector3df& point)
{
    // The point is clamped before the eye is derived from it, so at the edge of the map the eye
    // stops together with the look-at point.
    m_lookAt = ClampToBounds(point);
    UpdatePositionFromTarget();
    Apply();
}

vector3df RaceCamera::ClampToBounds(const vector3df& point) const
{
    // Bounds without extent on either axis (cleared ones) clamp nothing.
    if (m_bounds[0] == m_bounds[1] || m_bounds[2] == m_bounds[3]) {
        return point;
    }
    // Only the ground axes are limited; the height passes through unchanged.
    return vector3df(std::clamp(point.X, m_bounds[0], m_bounds[1]), point.Y,
                     std::clamp(point.Z, m_bounds[2], m_bounds[3]));
}

void RaceCamera::ClearBounds()
{
    // The order is lowest X, highest X, lowest Z, highest Z. Equal pairs are what ClampToBounds
    // takes as no limit.
    std::fill(std::begin(m_bounds), std::end(m_bounds), 0.0f);
}

void RaceCamera::FocusOn(const vector3df& point)
{
    // Aiming beside the point by the anchor offset makes the point itself appear at the anchor.
    SetTarget(point + GetAnchorOffset());
}

void RaceCamera::ComputeBoundsFromTown()
{
    float minX = racecamera::kBoundsStartMin;
    float maxX = racecamera::kBoundsStartMax;
    float minZ = racecamera::kBoundsStartMin;
    float maxZ = racecamera::kBoundsStartMax;
    bool found = false;
    TycoonObjectManager* town = TycoonObjectManager::GetInstance();
    const int32_t count = town->getNumObjects();
    for (int32_t i = 0; i < count; ++i) {
        const TycoonObject* object = town->getObjectFromIndex(i);
        const tessel::scene::ISceneNode* node = object != nullptr ? object->GetSceneNode() : nullptr;
        // Hidden objects do not stretch the area the view may reach.
        if (node == nullptr || !node->isVisible()) {
            continue;
        }
        const vector3df position = node->getAbsolutePosition();
        minX = std::min(minX, position.X);
        maxX = std::max(maxX, position.X);
        minZ = std::min(minZ, position.Z);
        maxZ = std::max(maxZ, position.Z);
        found = true;
    }
    // Without a visible object the inverted start values would trap every
    // point on one corner; cleared bounds let the view go anywhere instead.
    if (!found) {
        ClearBounds();
        return;
    }
    // Objects between X 2000 and 6000 give limits of 800 and 7200. The margin also gives a single
    // object an area with some extent, which ClampToBounds needs in order to clamp at all.
    m_bounds[0] = minX - racecamera::kBoundsMargin;
    m_bounds[1] = maxX + racecamera::kBoundsMargin;
    m_bounds[2] = minZ - racecamera::kBoundsMargin;
    m_bounds[3] = maxZ + racecamera::kBoundsMargin;
}

void RaceCamera::UpdateMapView(float /*milliseconds*/)
{
    // No spring is at work here: the node takes the current members and options at once, whatever
    // time has passed.
    UpdatePositionFromTarget();
    Apply();
}

vector3df RaceCamera::GetAnchorOffset()
{
    const vector2di anchor(static_cast<int32_t>(m_anchor.X * static_cast<float>(m_screenWidth)),
                           static_cast<int32_t>(m_anchor.Y * static_cast<float>(m_screenHeight)));
    const vector2di centre(static_cast<int32_t>(static_cast<float>(m_screenWidth) * 0.5f),
                           static_cast<int32_t>(static_cast<float>(m_screenHeight) * 0.5f));
    const float dx = static_cast<float>(anchor.X - centre.X);
    const float dy = static_cast<float>(anchor.Y - centre.Y);
    // Both points are whole pixels, so a distance below 1 means the same pixel, as with the anchor
    // at (0.5, 0.5). The two ground picks are then skipped.
    if (std::sqrt(dx * dx + dy * dy) < 1.0f) {
        return vector3df(0.0f, 0.0f, 0.0f);
    }
    // Both picks use the view as last applied to the node, so the same anchor gives another offset
    // after a zoom.
    return ScreenToGround(centre, 0.0f) - ScreenToGround(anchor, 0.0f);
}
