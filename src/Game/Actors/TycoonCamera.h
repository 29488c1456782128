#pragma once

#include <deque>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/vector2d.h"
#include "tessel/core/vector3d.h"

namespace tessel::scene {
class CCameraSceneNode;
}

// The camera of the town and of the track-building maps. It looks at a
// target point on the ground from a position set by one zoom value between
// the far view (0) and the near view (1). The player drags to pan, pinches
// to zoom and releases with inertia; the game pans it to points of interest,
// plays an intro when a map is entered and an outro zoom when it is left,
// shakes it and can switch to a straight top-down view. Every tuning is a
// game option read by name: "TY_Town_cam_*" in town mode, "TY_cam_*" on the
// track maps. Times are the game clock's, in seconds.
class TycoonCamera {
public:
    // What saveState records and restoreState reads back.
    struct State {
        tessel::core::vector3df position;
        tessel::core::vector3df lookPoint;
        // The node's field of view; kept for the record's layout only.
        float nodeValue = 0.0f;
        float zoom = 0.0f;
        tessel::core::vector2df focusPoint;
        bool topDown = false;
        float topDownRotation = 0.0f;
    };

    TycoonCamera();
    ~TycoonCamera();
    TycoonCamera(const TycoonCamera&) = delete;
    TycoonCamera& operator=(const TycoonCamera&) = delete;

    void loadSettings();
    // Bounds from "TY_cam_min_x", "TY_cam_max_x", "TY_cam_min_z", "TY_cam_max_z".
    void loadBounds();
    void clearBounds();
    void setTownMode(bool town);
    bool isTownMode() const { return m_townMode; }

    // Moves the target to `point` (clamped to the bounds) at `zoom` (clamped
    // to 0..1), except while an intro or outro drives the zoom.
    void setTarget(const tessel::core::vector3df& point, float zoom);
    void moveTo(const tessel::core::vector3df& point);
    void setZoom(float zoom);
    float getZoom() const { return m_zoom; }
    const tessel::core::vector3df& getTarget() const { return m_target; }
    const tessel::core::vector3df& getPreviousTarget() const { return m_previousTarget; }

    // `dt` in milliseconds.
    void update(float dt);
    void apply();

    void setTouching(bool touching);
    void beginDrag(const tessel::core::vector2df& point);
    void updateDrag(const tessel::core::vector2df& point);
    void beginPinch(const tessel::core::vector2df& point1, const tessel::core::vector2df& point2);
    void updatePinch(const tessel::core::vector2df& point1, const tessel::core::vector2df& point2, bool zoomOnly);
    void stopGestures();

    void panTo(const tessel::core::vector3df& point);
    void startIntro();
    void startOutro();
    bool isPanning() const { return m_panActive; }
    // A running pan stops where it is.
    void stopPan() { m_panActive = false; }
    // A running intro ends at once: whoever zooms takes over from it.
    void stopIntro() { m_introActive = false; }
    bool isIntroActive() const { return m_introActive; }
    bool isOutroActive() const { return m_outroActive; }
    bool isInertiaActive() const { return m_inertiaActive; }
    const tessel::core::vector3df& getInertiaVelocity() const { return m_inertiaVelocity; }
    float getInertiaZoomVelocity() const { return m_inertiaZoomVelocity; }

    // Fractions of the screen; pans again to keep the same point under it.
    void setFocusPoint(const tessel::core::vector2df& fractions);
    // Only stores it.
    void storeFocusPoint(const tessel::core::vector2df& fractions);
    const tessel::core::vector2df& getFocusPoint() const { return m_focusPoint; }
    tessel::core::vector3df getFocusOffset();
    tessel::core::vector3df getLookPoint();
    // The look point in grid cells.
    tessel::core::vector2di getLookCell();

    void setTopDown(bool topDown);
    void toggleTopDown();
    bool isTopDown() const { return m_topDown; }
    void setTopDownRotation(float degrees);
    float getTopDownRotation() const { return m_topDownRotation; }
    // A turn of the whole view about the vertical axis, in radians, on top
    // of the configured angle: the camera swings round its target, and in
    // the top view the picture's up direction turns with it. The track
    // editor turns it in quarter steps; the tycoon states leave it at 0.
    void setYaw(float radians);
    float getYaw() const { return m_yaw; }
    void setShakeOffset(const tessel::core::vector3df& offset);
    void clearShakeOffset();
    const tessel::core::vector3df& getShakeOffset() const { return m_shakeOffset; }
    const tessel::core::vector3df& getPosition() const { return m_position; }

    // Where the ray through `screen` (pixels) meets the ground plane Y = 0.
    tessel::core::vector3df screenToGround(const tessel::core::vector2df& screen);

    void saveState(State& out) const;
    void restoreState(const State& in);

    tessel::scene::CCameraSceneNode* getNode() const { return m_node.get(); }

    // The names other parts of the game use.
    float GetZoom() const { return getZoom(); }
    void PanTo(const tessel::core::vector3df& point) { panTo(point); }
    void SetTownMode(bool town) { setTownMode(town); }
    void Update(float dt) { update(dt); }
    void SetScreenAnchor(const tessel::core::vector2df& fractions) { storeFocusPoint(fractions); }
    void SetScreenAnchorAndPan(const tessel::core::vector2df& fractions) { setFocusPoint(fractions); }

    // Grid cell size in world units.
    static constexpr float kCellSize = 300.0f;
    // At most this many touch samples are kept for inertia.
    static constexpr size_t kMaxHistory = 60;

private:
    struct Sample {
        double time = 0.0;
        tessel::core::vector3df target;
        float zoom = 0.0f;
    };

    tessel::core::vector3df clampToBounds(const tessel::core::vector3df& point) const;
    // Where the camera sits relative to its target at the current zoom,
    // angle and yaw.
    tessel::core::vector3df viewOffset() const;
    const char* option(const char* track, const char* town) const { return m_townMode ? town : track; }
    void recordHistory();
    bool computeInertia(tessel::core::vector3df& velocity, float& zoomVelocity) const;
    void startInertia();
    void stepInertia(float dt);
    void resetInertia();
    // The eased 0..1 progress of a transition; a duration of 0 or less is
    // over at once.
    static float progress(double start, float duration, bool& finished);

    boost::intrusive_ptr<tessel::scene::CCameraSceneNode> m_node;
    int m_screenWidth = 0;
    int m_screenHeight = 0;

    float m_minX = 0.0f, m_maxX = 0.0f, m_minZ = 0.0f, m_maxZ = 0.0f;
    float m_fov = 0.0f;
    bool m_iso = false;
    float m_initialZoom = 0.0f;
    double m_angle = 0.0;
    double m_nearDistance = 0.0, m_farDistance = 0.0, m_nearHeight = 0.0, m_changeHeight = 0.0, m_farHeight = 0.0;
    float m_nearClipNear = 0.0f, m_nearClipFar = 0.0f, m_farClipNear = 0.0f, m_farClipFar = 0.0f;
    bool m_fixedAboveChangeHeight = false;
    bool m_topDown = false;
    float m_topDownRotation = 0.0f;
    float m_yaw = 0.0f;
    float m_zoom = 0.0f;
    tessel::core::vector3df m_position;
    tessel::core::vector3df m_target;
    tessel::core::vector3df m_previousTarget;

    tessel::core::vector2df m_dragStartScreen;
    tessel::core::vector3df m_dragStartGround;
    bool m_dragActive = false;

    tessel::core::vector2df m_pinchStartScreen1, m_pinchStartScreen2;
    tessel::core::vector3df m_pinchStartGround1, m_pinchStartGround2;
    float m_pinchStartZoom = 0.0f;
    bool m_pinchActive = false;

    bool m_touching = false;
    tessel::core::vector3df m_shakeOffset;
    tessel::core::vector2df m_focusPoint;

    bool m_panActive = false;
    tessel::core::vector3df m_panStart, m_panEnd;
    float m_panDuration = 0.0f;
    double m_panStartTime = 0.0;

    bool m_introActive = false;
    float m_introZoomFrom = 0.0f, m_introZoomTo = 0.0f;
    tessel::core::vector3df m_introTargetFrom, m_introTargetTo;
    tessel::core::vector3df m_introLookFrom, m_introLookTo, m_introLook;
    float m_introDuration = 0.0f;
    double m_introStartTime = 0.0;
    double m_introNearDistanceFrom = 0.0, m_introNearHeightFrom = 0.0, m_introFarDistanceFrom = 0.0,
           m_introFarHeightFrom = 0.0;
    double m_introNearDistance = 0.0, m_introNearHeight = 0.0, m_introFarDistance = 0.0, m_introFarHeight = 0.0;

    bool m_outroActive = false;
    float m_outroZoomFrom = 0.0f, m_outroZoomTo = 0.0f;
    float m_outroDuration = 0.0f;
    double m_outroStartTime = 0.0;

    bool m_townMode = false;
    std::deque<Sample> m_history;
    // Kept apart from the start time: the game clock reads 0 at its start.
    bool m_inertiaActive = false;
    double m_inertiaStart = 0.0;
    tessel::core::vector3df m_inertiaVelocity;
    float m_inertiaZoomVelocity = 0.0f;
};
