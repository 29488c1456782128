/*
 * Turns one target point and one zoom value into the position, up vector and projection of a scene
 * camera node. Gestures, pans, the intro, the outro and inertia all feed setTarget, which stores
 * the target, the zoom and the position derived by viewOffset; apply then copies them to the node.
 * screenToGround casts its rays through that node, so a change counts for picking only once apply
 * has run. update is the per-frame step: it advances a transition, optionally re-reads the
 * options, then runs either a pan, the recording of touch samples or inertia, and ends with apply.
 */
#include "Game/Actors/TycoonCamera.h"

#include <algorithm>
#include <cmath>

#include "Core/Easing.h"
#include "Core/GameClock.h"
#include "Game/Game.h"
#include "Game/Scene/SceneUtils.h"
#include "Game/Town/TycoonMapManager.h"
#include "GameOptions/GameOptions.h"
#include "tessel/core/line3d.h"
#include "tessel/core/matrix4.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/IVideoDriver.h"

using tessel::core::vector2df;
using tessel::core::vector2di;
using tessel::core::vector3df;

namespace tycooncamera {

constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;
// What the camera looks at until a caller moves it. With the focus in the screen centre this is
// cell 18 on both axes, as 5500 / 300 = 18.3.
const vector3df kStartTarget(5500.0f, 0.0f, 5500.0f);
constexpr float kFarPlane = 1000000.0f;
// How far along its approach direction the town intro starts, and how high
// it looks from.
constexpr float kIntroStartDistance = 10000.0f;
constexpr float kIntroLookHeight = 3000.0f;

vector3df RotateAboutY(const vector3df& v, double degrees)
{
    // rotateXZBy turns the vector in place, so a copy is turned; the height Y stays as it was.
    vector3df turned = v;
    turned.rotateXZBy(static_cast<float>(degrees));
    return turned;
}

// The option holds the number of the curve, not a value on it. It is read on each call, so a
// changed option bends even a transition that is already running.
float Ease(const char* curveOption, float t)
{
    return Easing::Evaluate(t, GameOptions::GetInt(curveOption));
}

}  // namespace tycooncamera

TycoonCamera::TycoonCamera()
{
    m_node = new tessel::scene::CCameraSceneNode(-1, vector3df(10.0f, 10.0f, -20.0f), vector3df(0.0f, 0.0f, 0.0f));
    m_node->setName("TycoonCamera");
    Game* game = Game::GetInstance();
    tessel::scene::CSceneManager* scene = game != nullptr ? game->GetSceneManager() : nullptr;
    if (scene != nullptr) {
        // The camera hangs below the map's root when there is one, otherwise below the scene root.
        // Without a scene it gets no parent, but the node still exists, so the other methods can
        // use m_node without a check.
        tessel::scene::ISceneNode* root = TycoonMapManager::GetInstance()->GetMapRootNode();
        if (root == nullptr) {
            root = scene->getRootSceneNode().get();
        }
        root->addChild(m_node.get());
        scene->setActiveCamera(m_node.get());
    }
    tessel::video::IVideoDriver* driver = scene != nullptr ? scene->getVideoDriver() : nullptr;
    if (driver == nullptr && game != nullptr) {
        driver = game->GetVideoDriver();
    }
    if (driver != nullptr) {
        // The size is read only here. If no driver is found both sides stay 0, and apply falls
        // back to the default aspect ratio.
        const vector2di size = driver->getScreenSize();
        m_screenWidth = std::max(size.X, 0);
        m_screenHeight = std::max(size.Y, 0);
    }
    m_target = tycooncamera::kStartTarget;
    m_previousTarget = tycooncamera::kStartTarget;
    m_focusPoint = vector2df(0.5f, 0.5f);
    // The target has to be set before this call, because loadSettings ends by placing the camera
    // around m_target.
    loadSettings();
    clearBounds();
    stopGestures();
    apply();
}

TycoonCamera::~TycoonCamera()
{
    if (m_node) {
        // The constructor made the node a child in the scene tree; letting go of the reference
        // alone would not take it out of there.
        m_node->remove();
        m_node = nullptr;
    }
}

// Reads the set of options for the current mode and places the camera anew with them. update calls
// it every frame when "TY_cam_realtime" is on, so it must leave a running gesture or transition
// alone.
void TycoonCamera::loadSettings()
{
    m_fov = GameOptions::GetFloat(option("TY_cam_fov", "TY_Town_cam_fov"));
    m_iso = GameOptions::GetBool(option("TY_cam_iso", "TY_Town_cam_iso"));
    m_angle = GameOptions::GetFloat(option("TY_cam_angle", "TY_Town_cam_angle"));
    m_nearDistance = GameOptions::GetFloat(option("TY_cam_near_distance", "TY_Town_cam_near_distance"));
    m_farDistance = GameOptions::GetFloat(option("TY_cam_far_distance", "TY_Town_cam_far_distance"));
    m_nearHeight = GameOptions::GetFloat(option("TY_cam_near_height", "TY_Town_cam_near_height"));
    m_farHeight = GameOptions::GetFloat(option("TY_cam_far_height", "TY_Town_cam_far_height"));
    m_nearClipNear = GameOptions::GetFloat(option("TY_cam_near_clip_near", "TY_Town_cam_near_clip_near"));
    m_nearClipFar = GameOptions::GetFloat(option("TY_cam_near_clip_far", "TY_Town_cam_near_clip_far"));
    m_farClipNear = GameOptions::GetFloat(option("TY_cam_far_clip_near", "TY_Town_cam_far_clip_near"));
    m_farClipFar = GameOptions::GetFloat(option("TY_cam_far_clip_far", "TY_Town_cam_far_clip_far"));
    m_changeHeight = GameOptions::GetFloat(option("TY_cam_change_height", "TY_Town_cam_change_height"));
    m_fixedAboveChangeHeight =
        GameOptions::GetBool(option("TY_fixed_above_change_height", "TY_Town_fixed_above_change_height"));
    m_topDown = !m_iso;

    const float initialZoom = GameOptions::GetFloat("TY_cam_initial_zoom");
    const bool realtime = GameOptions::GetBool("TY_cam_realtime");
    // Re-reading every frame must not snap a zoom the player changed back
    // to the initial one.
    const float zoom = (realtime && initialZoom == m_initialZoom) ? m_zoom : initialZoom;
    // Kept to compare with on the next load: only an option value that differs from this one
    // replaces the current zoom.
    m_initialZoom = initialZoom;
    setTarget(m_target, zoom);
    apply();
}

// Both modes share these options. A new range takes effect with the next setTarget; the present
// target is not moved into it here.
void TycoonCamera::loadBounds()
{
    m_minX = GameOptions::GetFloat("TY_cam_min_x");
    m_maxX = GameOptions::GetFloat("TY_cam_max_x");
    m_minZ = GameOptions::GetFloat("TY_cam_min_z");
    m_maxZ = GameOptions::GetFloat("TY_cam_max_z");
}

void TycoonCamera::clearBounds()
{
    m_minX = m_maxX = m_minZ = m_maxZ = 0.0f;
}

// Only switches the flag. The distances, heights and angle stay those of the former mode until
// loadSettings runs again.
void TycoonCamera::setTownMode(bool town)
{
    m_townMode = town;
}

vector3df TycoonCamera::clampToBounds(const vector3df& point) const
{
    // An empty range on either axis means the map has no bounds.
    if (m_minX == m_maxX || m_minZ == m_maxZ) {
        return point;
    }
    // std::clamp needs a minimum no greater than its maximum, so the options must keep that order.
    // The height passes through unchanged.
    return vector3df(std::clamp(point.X, m_minX, m_maxX), point.Y, std::clamp(point.Z, m_minZ, m_maxZ));
}

// The one place where target, zoom and position change together; the node follows only with apply.
// Each call records the previous target, so after a mere zoom change m_previousTarget equals the
// target from before that call.
void TycoonCamera::setTarget(const vector3df& point, float zoom)
{
    m_previousTarget = m_target;
    // Callers pass m_target itself as the point, so the work is done on a copy and the member is
    // written last.
    vector3df target = point;
    if (m_introActive || m_outroActive) {
        // The transition owns the zoom and may take it past the range.
        m_zoom = zoom;
    } else {
        target = clampToBounds(point);
        m_zoom = std::clamp(zoom, 0.0f, 1.0f);
    }

    m_target = target;
    // viewOffset reads m_zoom, so the zoom must already be stored at this point.
    m_position = target + viewOffset();
}

// The distances are slant lengths from target to camera and the heights their upright legs, so the
// ground distance is sqrt(d * d - h * h): distance 500 at height 300 gives 400. A near and a far
// point are built that way, and the zoom picks a place on the line between them. The change height
// decides which of the two is bent towards the slope of the other.
vector3df TycoonCamera::viewOffset() const
{
    // The town intro blends its own distances and heights towards the configured ones, and update
    // moves these copies along.
    const bool townIntro = m_introActive && m_townMode;
    const double nd = townIntro ? m_introNearDistance : m_nearDistance;
    const double fd = townIntro ? m_introFarDistance : m_farDistance;
    const double nh = townIntro ? m_introNearHeight : m_nearHeight;
    const double fh = townIntro ? m_introFarHeight : m_farHeight;
    const double ch = m_changeHeight;
    const double z = m_zoom;
    // Zoom 1 gives the near height and zoom 0 the far height; with 400 and 800, zoom 0.75 gives
    // 500.
    const double height = nh + (1.0 - z) * (fh - nh);
    // A distance over a height of 0 (options missing or zeroed) has no
    // slope to scale by: the camera then sits at the nearest distance the
    // formulas below allow, never at an infinite or undefined one.
    const auto ratio = [](double distance, double h) { return h != 0.0 ? distance / h : 0.0; };
    const auto atChange = [ch](double r) { return ch != 0.0 ? (r * ch) / ch : r; };

    vector3df offset;
    if (m_topDown) {
        // Straight above the target, at the same height as in the slanted view.
        offset = vector3df(0.0f, static_cast<float>(fh + (nh - fh) * z), 0.0f);
    } else {
        double nearSquared = 0.0;
        double farSquared = 0.0;
        if (m_fixedAboveChangeHeight) {
            if (height > ch) {
                // Above the change height the near point lies on the far point's slope, so zooming
                // keeps the viewing angle. With far distance 1000 at height 800 and near height
                // 400, the slant is 1000 / 800 * 400 = 500 and the ground distance 300, half of
                // the far point's 600.
                nearSquared = std::pow(ratio(fd, fh) * nh, 2.0) - nh * nh;
            } else {
                // Where the span is empty both formulas meet at its end.
                const double t = ch != nh ? (height - nh) / (ch - nh) : 1.0;
                // From the near height up to the change height the squared distance blends from
                // the configured near point to the one on the far slope. With near height 400 and
                // change height 600, height 500 gives t = 0.5; at 600 t is 1, which meets the
                // formula above without a jump.
                const double base = nd * nd - nh * nh;
                nearSquared = base + (std::pow(atChange(ratio(fd, fh)) * nh, 2.0) - nh * nh - base) * t;
            }
            farSquared = fd * fd - fh * fh;
        } else {
            // The mirrored case: the near point is fixed, and below the change height the far
            // point lies on the near point's slope. Above it, t falls from 1 at the change height
            // to 0 at the far height, where the configured far distance applies.
            nearSquared = nd * nd - nh * nh;
            if (height < ch) {
                farSquared = std::pow(ratio(nd, nh) * fh, 2.0) - fh * fh;
            } else {
                const double t = ch != fh ? (height - fh) / (ch - fh) : 1.0;
                const double base = fd * fd - fh * fh;
                farSquared = base + (std::pow(atChange(ratio(nd, nh)) * fh, 2.0) - fh * fh - base) * t;
            }
        }
        // A slant shorter than its height would make the square negative. The floor of 1 keeps the
        // root defined and both end points off the vertical through the target, where the view
        // direction would be parallel to the up vector.
        const double dn = std::sqrt(std::max(nearSquared, 1.0));
        const double df = std::sqrt(std::max(farSquared, 1.0));
        const vector3df nearPoint(static_cast<float>(dn), static_cast<float>(nh), 0.0f);
        const vector3df farPoint(static_cast<float>(df), static_cast<float>(fh), 0.0f);
        offset = tycooncamera::RotateAboutY(farPoint + (nearPoint - farPoint) * m_zoom,
                                            m_angle + m_yaw / tycooncamera::kDegreesToRadians);
    }
    return offset;
}

void TycoonCamera::moveTo(const vector3df& point)
{
    setTarget(point, m_zoom);
    apply();
}

void TycoonCamera::setZoom(float zoom)
{
    setTarget(m_target, zoom);
    apply();
}

void TycoonCamera::apply()
{
    m_node->setFOV(m_fov);
    // The shake moves position and target alike, so the picture shifts without turning. It is
    // added only here and never stored in m_position, so clearing it leaves no drift. The town
    // intro's look point is not shaken.
    m_node->setPosition(m_position + m_shakeOffset);
    const bool townIntro = m_introActive && m_townMode;
    m_node->setTarget(townIntro ? m_introLook : m_target + m_shakeOffset);
    if (m_topDown) {
        // Looking straight down, the up vector must lie in the ground plane. Rotation 0 puts +X at
        // the top of the picture, 90 degrees puts +Z there.
        const float radians = m_topDownRotation * tycooncamera::kDegreesToRadians + m_yaw;
        m_node->setUpVector(vector3df(std::cos(radians), 0.0f, std::sin(radians)));
    } else {
        m_node->setUpVector(vector3df(0.0f, 1.0f, 0.0f));
    }
    m_node->updateAbsolutePositionRecursive(true, true);

    // The near plane slides with the zoom: 100 at the far view and 10 at the near view give 55 at
    // zoom 0.5. It must stay above 0 for the depth terms below to work.
    const float n = m_farClipNear + (m_nearClipNear - m_farClipNear) * m_zoom;
    const float f = tycooncamera::kFarPlane;
    const float aspect = m_screenHeight != 0 ? static_cast<float>(m_screenWidth) / static_cast<float>(m_screenHeight)
                                             : tessel::scene::CCameraSceneNode::kDefaultAspect;
    // The field of view is vertical and in radians. A right angle gives c = 1, and an aspect of 2
    // then halves the horizontal scale to 0.5.
    const float c = 1.0f / std::tan(m_fov / 2.0f);
    tessel::core::matrix4 projection;
    for (int i = 0; i < 16; ++i) {
        projection[i] = 0.0f;
    }
    projection[0] = c / aspect;
    projection[5] = c;
    // These terms map depth to -1 at the near plane and 1 at the far plane after the division by
    // w, which the -1 in element 11 sets to the negated view-space Z.
    projection[10] = -(f + n) / (f - n);
    projection[11] = -1.0f;
    projection[14] = -2.0f * f * n / (f - n);
    m_node->setNearValue(n);
    m_node->setFarValue(f);
    m_node->setAspectRatio(aspect);
    m_node->setProjectionMatrix(projection, false);
    m_node->updateView();
}

// Returns the linear share of the time gone by; callers do the easing. Start 10, duration 4 and
// clock 11 give 0.25.
float TycoonCamera::progress(double start, float duration, bool& finished)
{
    // Also keeps the division below from dividing by 0.
    if (duration <= 0.0f) {
        finished = true;
        return 1.0f;
    }
    const double t = std::clamp((GameClock::GetTime() - start) / duration, 0.0, 1.0);
    finished = t >= 1.0;
    return static_cast<float>(t);
}

void TycoonCamera::update(float dt)
{
    if (m_introActive) {
        bool finished = false;
        const float t = progress(m_introStartTime, m_introDuration, finished);
        const float e = tycooncamera::Ease("TY_cam_easing_curve", t);
        const float el = tycooncamera::Ease("TY_cam_look_easing_curve", t);
        const float zoom = m_introZoomFrom + (m_introZoomTo - m_introZoomFrom) * e;
        // The flag falls before setTarget runs, so the last step already obeys the bounds and the
        // 0..1 range and uses the configured distances.
        if (finished) {
            m_introActive = false;
        }
        if (m_townMode) {
            const vector3df target = m_introTargetFrom + (m_introTargetTo - m_introTargetFrom) * el;
            m_introLook = m_introLookFrom + (m_introLookTo - m_introLookFrom) * el;
            // The goal is the live setting, not a copy from the start, so options reloaded during
            // the intro still lead it to the right end.
            m_introNearDistance = m_introNearDistanceFrom + (m_nearDistance - m_introNearDistanceFrom) * el;
            m_introNearHeight = m_introNearHeightFrom + (m_nearHeight - m_introNearHeightFrom) * el;
            m_introFarDistance = m_introFarDistanceFrom + (m_farDistance - m_introFarDistanceFrom) * el;
            m_introFarHeight = m_introFarHeightFrom + (m_farHeight - m_introFarHeightFrom) * el;
            setTarget(target, zoom);
        } else {
            setTarget(m_target, zoom);
        }
    } else if (m_outroActive) {
        bool finished = false;
        const float t = progress(m_outroStartTime, m_outroDuration, finished);
        const float zoom =
            m_outroZoomFrom + (m_outroZoomTo - m_outroZoomFrom) * tycooncamera::Ease("TY_cam_easing_curve", t);
        if (finished) {
            m_outroActive = false;
        }
        setTarget(m_target, zoom);
    }

    // Comes after the transition step, so the reload keeps the zoom just computed unless the
    // initial-zoom option changed.
    if (GameOptions::GetBool("TY_cam_realtime")) {
        loadSettings();
    }

    // A pan goes before touch and inertia: while it runs, no samples are recorded and the coasting
    // does not move the target.
    if (m_panActive) {
        bool finished = false;
        const float t = progress(m_panStartTime, m_panDuration, finished);
        const vector3df target = m_panStart + (m_panEnd - m_panStart) * tycooncamera::Ease("TY_cam_easing_curve", t);
        if (finished) {
            m_panActive = false;
        }
        setTarget(target, m_zoom);
    } else if (m_pinchActive || m_dragActive) {
        recordHistory();
    } else {
        stepInertia(dt);
    }
    apply();
}

// Only a change of state starts or resets inertia, but gestures and pans stop on every call. A
// caller that begins a gesture must therefore raise its flag afterwards, as beginDrag and
// beginPinch do.
void TycoonCamera::setTouching(bool touching)
{
    if (touching != m_touching) {
        m_touching = touching;
        if (touching) {
            resetInertia();
        } else {
            startInertia();
        }
    }
    stopGestures();
}

void TycoonCamera::beginDrag(const vector2df& point)
{
    if (m_introActive) {
        return;
    }
    stopGestures();
    setTouching(true);
    m_dragStartScreen = point;
    m_dragStartGround = screenToGround(point);
    m_dragActive = true;
}

void TycoonCamera::updateDrag(const vector2df& point)
{
    if (!m_dragActive) {
        return;
    }
    // Moves the target against the finger so that the ground grabbed at the start comes back under
    // it. If X 1000 was grabbed and the finger is now over 1200, the target goes back by 200. The
    // apply below matters for the next call, which measures from the moved camera.
    setTarget(m_target - (screenToGround(point) - m_dragStartGround), m_zoom);
    apply();
}

void TycoonCamera::beginPinch(const vector2df& point1, const vector2df& point2)
{
    stopGestures();
    // Unlike a drag, which is refused during the intro, a pinch ends it and carries on from the
    // zoom and target reached.
    m_introActive = false;
    setTouching(true);
    m_pinchStartScreen1 = point1;
    m_pinchStartScreen2 = point2;
    m_pinchStartGround1 = screenToGround(point1);
    m_pinchStartGround2 = screenToGround(point2);
    m_pinchStartZoom = m_zoom;
    m_pinchActive = true;
}

void TycoonCamera::updatePinch(const vector2df& point1, const vector2df& point2, bool zoomOnly)
{
    if (!m_pinchActive) {
        return;
    }
    const float distance = (point1 - point2).getLength();
    const float startDistance = (m_pinchStartScreen1 - m_pinchStartScreen2).getLength();
    // Fingers on top of each other give no scale to zoom by.
    if (distance < 1.0f || startDistance < 1.0f) {
        return;
    }
    // How far the ground midway between the fingers has moved since the start; taking it off the
    // target keeps that spot between them.
    const vector3df shift =
        (screenToGround(point1) + screenToGround(point2)) * 0.5f - (m_pinchStartGround1 + m_pinchStartGround2) * 0.5f;
    const float factor = GameOptions::GetFloat("TY_cam_pinch_factor") * distance / startDistance;
    float zoom = 0.0f;
    // Spreading and closing use separate scales that meet at factor 1. From zoom 0.4, factor 0.5
    // gives 0.2 and factor 1.5 gives 0.4 + 0.6 * 0.5 = 0.7; factor 2 reaches 1, and setTarget cuts
    // off anything beyond.
    if (factor <= 1.0f) {
        zoom = m_pinchStartZoom * std::max(factor, 0.0f);
    } else {
        // A transition may have left the starting zoom outside the range; above 1 the remaining
        // span would be negative and spreading would zoom out.
        const float start = std::clamp(m_pinchStartZoom, 0.0f, 1.0f);
        zoom = start + (1.0f - start) * (factor - 1.0f);
    }
    setTarget(zoomOnly ? m_target : m_target - shift, zoom);
    apply();
}

void TycoonCamera::stopGestures()
{
    m_dragActive = false;
    m_pinchActive = false;
    m_panActive = false;
}

// Aims so that the point ends up under the focus point rather than the screen centre. The offset
// is measured with the view at the time of the call; the end is not clamped here, but each step
// is, in setTarget.
void TycoonCamera::panTo(const vector3df& point)
{
    const vector3df end = point + getFocusOffset();
    m_panActive = true;
    m_panStart = m_target;
    m_panEnd = end;
    m_panDuration = GameOptions::GetFloat("TY_cam_pan_duration");
    m_panStartTime = GameClock::GetTime();
}

// The present target is where the town intro ends, so it has to be set before this call. Nothing
// moves until the next update.
void TycoonCamera::startIntro()
{
    m_outroActive = false;
    m_introActive = true;
    if (m_townMode) {
        m_introZoomFrom = m_introZoomTo = GameOptions::GetFloat("TY_Town_cam_initial_zoom");
        m_introTargetTo = m_target;
        // Starts 10000 units out along the configured angle, on the side the camera looks from,
        // and 1000 units up.
        m_introTargetFrom = m_target + tycooncamera::RotateAboutY(vector3df(1.0f, 0.1f, 0.0f), m_angle) *
                                           tycooncamera::kIntroStartDistance;
        m_introLookTo = m_target;
        m_introLookFrom = vector3df(m_target.X, tycooncamera::kIntroLookHeight, m_target.Z);
        // The running values are filled at once as well, because viewOffset and apply read them as
        // soon as the flag is up.
        m_introLook = m_introLookFrom;
        m_introNearDistanceFrom = m_introNearDistance = GameOptions::GetFloat("TY_Town_cam_intro_near_distance");
        m_introNearHeightFrom = m_introNearHeight = GameOptions::GetFloat("TY_Town_cam_intro_near_height");
        m_introFarDistanceFrom = m_introFarDistance = GameOptions::GetFloat("TY_Town_cam_intro_far_distance");
        m_introFarHeightFrom = m_introFarHeight = GameOptions::GetFloat("TY_Town_cam_intro_far_height");
    } else {
        // Starts halfway between the initial zoom and the outro's end: 0.4 and 0 give a start of
        // 0.2.
        m_introZoomFrom = m_initialZoom + (GameOptions::GetFloat("TY_cam_outro_pan_end") - m_initialZoom) * 0.5f;
        m_introZoomTo = m_initialZoom;
    }
    m_introDuration = GameOptions::GetFloat("TY_cam_intro_pan_duration");
    m_introStartTime = GameClock::GetTime();
}

void TycoonCamera::startOutro()
{
    m_introActive = false;
    // A second call leaves the running outro alone instead of starting its time again.
    if (m_outroActive) {
        return;
    }
    m_outroActive = true;
    m_outroZoomFrom = m_zoom;
    m_outroZoomTo = GameOptions::GetFloat("TY_cam_outro_pan_end");
    m_outroDuration = GameOptions::GetFloat("TY_cam_outro_pan_duration");
    m_outroStartTime = GameClock::GetTime();
}

void TycoonCamera::setFocusPoint(const vector2df& fractions)
{
    storeFocusPoint(fractions);
    // The pan goes to where the point under the old focus should be.
    const vector3df look = m_panActive ? m_panEnd : m_target;
    panTo(look);
}

void TycoonCamera::storeFocusPoint(const vector2df& fractions)
{
    m_focusPoint = fractions;
}

// What to add to a ground point so that a camera aimed at the sum shows it under the focus. If the
// centre sees X 5000 and the focus 5600, the offset is -600: for a point at 7000 the target
// becomes 6400, and the point lies 600 past the centre.
vector3df TycoonCamera::getFocusOffset()
{
    const vector2df focus(m_focusPoint.X * static_cast<float>(m_screenWidth),
                          m_focusPoint.Y * static_cast<float>(m_screenHeight));
    const vector2df centre(static_cast<float>(m_screenWidth) * 0.5f, static_cast<float>(m_screenHeight) * 0.5f);
    if ((focus - centre).getLength() < 1.0f) {
        return vector3df(0.0f, 0.0f, 0.0f);
    }
    return screenToGround(centre) - screenToGround(focus);
}

// Takes back the offset that panTo adds. During a pan it gives the destination, not the place
// passed at the moment.
vector3df TycoonCamera::getLookPoint()
{
    return (m_panActive ? m_panEnd : m_target) - getFocusOffset();
}

vector2di TycoonCamera::getLookCell()
{
    const vector3df look = getLookPoint();
    // floor rather than a plain cast, so that -1 falls in cell -1 and not in cell 0 with the small
    // positive values.
    return vector2di(static_cast<int>(std::floor(look.X / kCellSize)),
                     static_cast<int>(std::floor(look.Z / kCellSize)));
}

void TycoonCamera::setTopDown(bool topDown)
{
    m_topDown = topDown;
    // The position depends on the view mode, so it is worked out again for the same target and
    // zoom.
    setTarget(m_target, m_zoom);
    apply();
}

void TycoonCamera::toggleTopDown()
{
    setTopDown(!m_topDown);
}

// Turns only the up vector, so the position stays valid; it shows with the next apply.
void TycoonCamera::setTopDownRotation(float degrees)
{
    m_topDownRotation = degrees;
}

void TycoonCamera::setYaw(float radians)
{
    m_yaw = radians;
    // Only the view turns: the target, the zoom and any transition stay.
    m_position = m_target + viewOffset();
    apply();
}

void TycoonCamera::setShakeOffset(const vector3df& offset)
{
    m_shakeOffset = offset;
}

void TycoonCamera::clearShakeOffset()
{
    m_shakeOffset = vector3df(0.0f, 0.0f, 0.0f);
}

// Fractions of a pixel are cut off, and the ray comes from the node as apply last left it.
vector3df TycoonCamera::screenToGround(const vector2df& screen)
{
    tessel::core::line3df ray(vector3df(0.0f, 0.0f, 0.0f), vector3df(1.0f, 1.0f, 1.0f));
    SceneUtils::GetRayFromScreen(ray, vector2di(static_cast<int>(screen.X), static_cast<int>(screen.Y)), m_node.get());
    vector3df out;
    SceneUtils::PickOnHorizontalPlane(out, ray, 0.0f);
    return out;
}

void TycoonCamera::saveState(State& out) const
{
    out.position = m_node->getAbsolutePosition();
    // The cast is needed because getLookPoint is not const, though it changes no member. During a
    // pan this stores the destination.
    out.lookPoint = const_cast<TycoonCamera*>(this)->getLookPoint();
    out.nodeValue = m_node->getFOV();
    out.zoom = m_zoom;
    out.focusPoint = m_focusPoint;
    out.topDown = m_topDown;
    out.topDownRotation = m_topDownRotation;
}

void TycoonCamera::restoreState(const State& in)
{
    storeFocusPoint(in.focusPoint);
    // The view mode must be back before setTarget, which derives the position from it.
    m_topDown = in.topDown;
    m_topDownRotation = in.topDownRotation;
    setTarget(in.lookPoint, in.zoom);
    apply();
}

// Runs once per update while a finger is down, moving or not, so a finger held still before
// release brings the measured speed down.
void TycoonCamera::recordHistory()
{
    while (m_history.size() > kMaxHistory) {
        m_history.pop_front();
    }
    m_history.push_back(Sample{GameClock::GetTime(), m_target, m_zoom});
}

bool TycoonCamera::computeInertia(vector3df& velocity, float& zoomVelocity) const
{
    velocity = vector3df(0.0f, 0.0f, 0.0f);
    zoomVelocity = 0.0f;
    if (m_history.size() < 2) {
        return false;
    }
    const double window = GameOptions::GetFloat("TY_cam_inertia_history");
    const Sample& last = m_history.back();
    size_t first = m_history.size() - 2;
    // Steps back to the first sample older than the window, or to the oldest one. With a window of
    // 0.05 and samples at 1.00, 1.02, 1.06 and 1.10 it stops at 1.02, a span of 0.08. The last two
    // samples are used even if they lie further apart than the window.
    while (first > 0 && last.time - m_history[first].time <= window) {
        --first;
    }
    const double span = last.time - m_history[first].time;
    // Samples of one clock tick give no speed to carry on with.
    if (!(span > 0.0)) {
        return false;
    }
    velocity = (last.target - m_history[first].target) / static_cast<float>(span);
    zoomVelocity = static_cast<float>((last.zoom - m_history[first].zoom) / span);
    return true;
}

void TycoonCamera::startInertia()
{
    vector3df velocity;
    float zoomVelocity = 0.0f;
    const bool moving = computeInertia(velocity, zoomVelocity);
    // Cleared only after the speed is taken from it, so the next touch starts with no old samples.
    m_history.clear();
    if (moving) {
        m_inertiaActive = true;
        m_inertiaStart = GameClock::GetTime();
        m_inertiaVelocity = velocity;
        m_inertiaZoomVelocity = zoomVelocity;
    }
}

void TycoonCamera::resetInertia()
{
    m_history.clear();
    m_inertiaActive = false;
    m_inertiaStart = 0.0;
    m_inertiaVelocity = vector3df(0.0f, 0.0f, 0.0f);
    m_inertiaZoomVelocity = 0.0f;
}

void TycoonCamera::stepInertia(float dt)
{
    if (!m_inertiaActive) {
        return;
    }
    const double duration = std::max(GameOptions::GetFloat("TY_cam_inertia_duration"), 0.001f);
    const float t = static_cast<float>((GameClock::GetTime() - m_inertiaStart) / duration);
    const float remaining = 1.0f - tycooncamera::Ease("TY_cam_easing_curve", t);
    // dt is in milliseconds and the speed is per second, hence the 0.001. At 600 units a second,
    // half the speed remaining and 20 ms, the target moves 600 * 0.01 = 6 units.
    const float k = remaining * dt * 0.001f;
    setTarget(m_target + m_inertiaVelocity * k, m_zoom + m_inertiaZoomVelocity * k);
    if (remaining <= 0.0f) {
        resetInertia();
    }
}
