#pragma once

#include <cstdint>

#include "Game/Actors/Actor.h"
#include "tessel/core/vector3d.h"

class TrackItem;

// What a car's speed guide reads of the race path in every step: the path's
// tables, where the car is, and how far ahead the guide looks.
struct SpeedGuideInputs {
    const tessel::core::vector3df* waypoints = nullptr;
    const tessel::core::vector3df* directions = nullptr;
    const tessel::core::vector3df* edgeA = nullptr;
    const float* turnAngles = nullptr;
    const float* segmentLengths = nullptr;
    TrackItem* const* pieces = nullptr;
    tessel::core::vector3df position;
    tessel::core::vector3df heading;
    tessel::core::vector3df side;
    // The first waypoint at least 200 units ahead, 0 when the look-ahead
    // ended sooner.
    int32_t first = 0;
    int32_t count = 0;
    // The waypoint 1300 units ahead, and the fraction of its segment.
    int32_t farIndex = 0;
    float farFraction = 0.0f;
};

// The race car: the player's car, and the base of the computer-driven ones.
// It keeps its simulated position apart from its scene node, and its place
// on a race path as a path id, a waypoint index and a fraction of the
// segment after it; the path moves that place, counts its laps and keeps it
// on the road. The handling, nitro, effects and sounds come with the race.
class Car : public Actor {
public:
    // The race-start state on path `pathId` at (waypointIndex, laneOffset).
    Car(uint16_t pathId, int32_t waypointIndex, float laneOffset);
    ~Car() override;

    // The simulated position, not the node's.
    tessel::core::vector3df getPosition() const override { return m_position; }
    // Both the position and the target point.
    void SetSimPosition(const tessel::core::vector3df& position);
    const tessel::core::vector3df& GetTargetPoint() const { return m_targetPoint; }
    const tessel::core::vector3df& GetHeading() const { return m_heading; }
    void SetHeading(const tessel::core::vector3df& heading) { m_heading = heading; }

    // Speeds in units per second.
    float GetSpeed() const { return m_speed; }
    void SetSpeed(float speed) { m_speed = speed; }
    // The speed plus the quick-time boost while that runs.
    float GetEffectiveSpeed() const;
    float GetMaxSpeed() const { return m_maxSpeed; }
    void SetMaxSpeed(float speed) { m_maxSpeed = speed; }

    // The place on the race path.
    uint16_t GetPathId() const { return m_pathId; }
    void SetPathId(uint16_t pathId) { m_pathId = pathId; }
    int32_t GetWaypointIndex() const { return m_waypointIndex; }
    void SetWaypointIndex(int32_t index) { m_waypointIndex = index; }
    float GetLaneOffset() const { return m_laneOffset; }
    void SetLaneOffset(float offset) { m_laneOffset = offset; }
    // Chooses among the paths that follow where a track splits.
    int32_t GetLaneSeed() const { return m_laneSeed; }
    void SetLaneSeed(int32_t seed) { m_laneSeed = seed; }
    void RedrawLaneSeed();

    // The element template of the piece under the car (null off the track);
    // a piece that does not keep its slope flattens the heading.
    void SetCurrentPiece(const uint8_t* elementTemplate);
    const uint8_t* GetCurrentPiece() const { return m_currentPiece; }

    // Laps: the count, the seconds of the current and of the last lap, the
    // flag that remembers the current pass over the start piece was
    // counted, and the one the race state's lap check reads.
    int32_t GetLaps() const { return m_laps; }
    void SetLaps(int32_t laps) { m_laps = laps; }
    float GetLapTime() const { return m_lapTime; }
    void SetLapTime(float seconds) { m_lapTime = seconds; }
    float GetLastLapTime() const { return m_lastLapTime; }
    void SetLastLapTime(float seconds) { m_lastLapTime = seconds; }
    bool IsOnTrack() const { return m_onTrack; }
    void SetOnTrack(bool onTrack) { m_onTrack = onTrack; }
    bool IsLapCrossingArmed() const { return m_lapCrossingArmed; }
    void SetLapCrossingArmed(bool armed) { m_lapCrossingArmed = armed; }

    // The road-edge test's flags and clock.
    bool IsInCollision() const { return m_inCollision; }
    void SetInCollision(bool inCollision) { m_inCollision = inCollision; }
    bool IsCrashed() const { return m_crashed; }
    void SetCrashed(bool crashed) { m_crashed = crashed; }
    bool IsOnWideRoad() const { return m_wideRoad; }
    void SetOnWideRoad(bool wideRoad) { m_wideRoad = wideRoad; }
    float GetTimeSinceWallContact() const { return m_timeSinceWallContact; }
    void SetTimeSinceWallContact(float seconds) { m_timeSinceWallContact = seconds; }

    // The aim point is taken close ahead while the car is in a corner.
    bool HasShortAim() const { return m_shortAim; }
    void SetShortAim(bool shortAim) { m_shortAim = shortAim; }
    // The speed look-ahead: milliseconds of driving, and a scale on them.
    float GetLookAheadTime() const { return m_lookAheadTime; }
    void SetLookAheadTime(float milliseconds) { m_lookAheadTime = milliseconds; }
    float GetLookAheadScale() const { return m_lookAheadScale; }
    void SetLookAheadScale(float scale) { m_lookAheadScale = scale; }
    // Waypoints the aim is taken ahead at full speed, as last read.
    int32_t GetDriftLookAhead() const { return m_driftLookAhead; }
    void SetDriftLookAhead(int32_t waypoints) { m_driftLookAhead = waypoints; }

    // A wall was hit on edge B's side (`rightSide`) or edge A's, along
    // `wallDirection`, in a step of `amount` seconds.
    virtual void OnWallHit(bool rightSide, const tessel::core::vector3df& wallDirection, float amount);
    // The speed guide's feed: the player's car shows it, the others keep it
    // hidden.
    virtual void UpdateSpeedGuide(const SpeedGuideInputs& inputs);
    void UpdateGuideHidden(const SpeedGuideInputs& inputs);

private:
    bool m_inCollision = false;
    bool m_shortAim = false;
    bool m_wideRoad = false;
    bool m_crashed = false;
    float m_timeSinceWallContact = 1.0f;
    bool m_lapCrossingArmed = true;
    int32_t m_driftLookAhead = 0;
    float m_lookAheadTime = 251.0f;
    float m_lookAheadScale = 1.0f;
    int32_t m_waypointIndex = 0;
    float m_speed = 0.0f;
    bool m_qteBoostActive = false;
    float m_qteBoostSpeed = 0.0f;
    tessel::core::vector3df m_position;
    float m_maxSpeed = 0.0f;
    tessel::core::vector3df m_heading{1.0f, 0.0f, 0.0f};
    tessel::core::vector3df m_targetPoint;
    uint16_t m_pathId = 0;
    float m_laneOffset = 0.0f;
    int32_t m_laneSeed = 0;
    bool m_onTrack = true;
    const uint8_t* m_currentPiece = nullptr;
    int32_t m_laps = 0;
    float m_lapTime = 0.0f;
    float m_lastLapTime = 0.0f;
};
