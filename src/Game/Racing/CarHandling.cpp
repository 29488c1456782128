// The car's motion model: one sub-step, steering toward the race path,
// movement, the pull toward the lane, body and wheel orientation,
// acceleration and deceleration, wall hits and the player's control.
#include <algorithm>
#include <cmath>
#include <string>

#include "Core/GameUtils.h"
#include "Game/GameData/DataManager.h"
#include "Game/Racing/Car.h"
#include "Game/Racing/QuickTimeEvent.h"
#include "Game/Racing/RacePath.h"
#include "Game/Racing/SuperGuide.h"
#include "Game/States/TouchTracker.h"
#include "GameOptions/GameOptions.h"
#include "ZKLegacy/Commons.h"
#include "tessel/core/matrix4.h"
#include "tessel/scene/ISceneNode.h"

namespace carhandling {

using tessel::core::quaternion;
using tessel::core::vector3df;

constexpr const char* kHandlingReportFile = "src/Game/Racing/CarHandling.cpp";
constexpr float kShortAimDistance = 200.0f;
constexpr float kLongAimDistance = 12000.0f;
// Larger than any angle acos can return, so as a limit it leaves the whole turn open.
constexpr float kUnlimitedTurn = 10000000.0f;
constexpr float kRadiansToDegrees = 57.29577951308232f;
// The speed steps of a new acceleration phase, and the share of the
// maximum speed a wall hit leaves an accelerating car.
constexpr float kAccelerationKick = 10.0f;
constexpr float kWallHitSpeedShare = 0.2f;
// Tires steer only above this speed.
constexpr float kTireSteerSpeed = 300.0f;
// The tire nodes' rest rotation in the model.
constexpr quaternion kTireRest(0.0f, 0.0f, -0.707f, 0.707f);
// Waypoints after the car's own searched for the one nearest a touch, and
// how near a touch counts.
constexpr int32_t kTouchSearchWaypoints = 100;
constexpr float kTouchReach = 15.0f;
// Framework key numbers.
constexpr int kKeyOtherSide1 = 37;
constexpr int kKeyOtherSide2 = 13;
constexpr int kKeyOneSide1 = 39;
constexpr int kKeyOneSide2 = 10;
constexpr int kKeyNitro = 11;

// Works on a copy, so the caller's vector keeps its length.
vector3df Normalised(vector3df v)
{
    return v.normalize();
}

// The heading projected onto the plane through `aim` whose normal is `up`:
// into the basis (aim, up, aim x up), without its up part, and back.
vector3df ProjectHeading(const vector3df& heading, const vector3df& aim, const vector3df& up)
{
    const vector3df third = aim.crossProduct(up);
    tessel::core::matrix4 basis;
    const vector3df axes[3] = {aim, up, third};
    for (int i = 0; i < 3; ++i) {
        basis[i] = axes[i].X;
        basis[i + 4] = axes[i].Y;
        basis[i + 8] = axes[i].Z;
    }
    // Aim and up need not be perpendicular, so the way back takes a real inverse; a transpose
    // would do only for unit axes at right angles.
    tessel::core::matrix4 back;
    if (!basis.getInverse(back)) {
        // An aim along the up vector spans no plane: the plain projection.
        return Normalised(heading - up * heading.dotProduct(up));
    }
    vector3df local;
    basis.rotateVect(local, heading);
    local.Y = 0.0f;
    local.normalize();
    vector3df projected;
    back.rotateVect(projected, local);
    return projected;
}

bool IsOneOf(const std::string& name, std::initializer_list<const char*> names)
{
    // With a std::string on one side this compares characters, not pointers.
    return std::any_of(names.begin(), names.end(), [&name](const char* candidate) { return name == candidate; });
}

}  // namespace carhandling

// Guards the divisions by m_maxSpeed: Update, Accelerate and OnWallHit ask here before they divide
// or call code that does. The failure is reported once per car and afterwards only answered with
// false, so a car without a maximum does not report at every step.
bool Car::HasMaxSpeed()
{
    if (m_maxSpeed > 0.0f) {
        return true;
    }
    if (!m_reportedNoMaxSpeed) {
        m_reportedNoMaxSpeed = true;
        ZKLegacy::Api::AssertFail(carhandling::kHandlingReportFile, __LINE__, "Car::HasMaxSpeed",
                                  "m_maxSpeed > 0 && \"The car has no maximum speed (%g): it stays where it is\"",
                                  static_cast<double>(m_maxSpeed));
    }
    return false;
}

// Tunables come first and fuel second, because BurnFuel can change the speed and the nitro state
// that the rest of the step uses. Orientation follows motion since it may need the heading motion
// has just turned. Without a maximum speed only those two are left out; tires, quick time event
// and guide still advance.
void Car::Update(const CarStepInputs& inputs)
{
    LoadTunables();
    BurnFuel(inputs.stepTime);
    if (HasMaxSpeed()) {
        UpdateMotion(inputs.pathPoint, inputs.pathTangent, inputs.side, inputs.up, inputs.stepTime);
        UpdateOrientation(inputs.frameForward, inputs.side, inputs.stepTime);
    }
    UpdateTires(inputs.frameForward, inputs.pathTangent, inputs.stepTime);
    if (m_quickTimeEvent) {
        m_quickTimeEvent->Tick(inputs.eventTime);
    }
    if (m_qteBoostActive) {
        // The hold time is in seconds and runs out before any decay starts. With 0.01 s left, a 16
        // ms event step brings it to 0, and the boost begins to fade on the next update.
        if (m_qteBoostHoldTime > 0.0f) {
            m_qteBoostHoldTime = std::max(m_qteBoostHoldTime - inputs.eventTime * 0.001f, 0.0f);
        } else {
            m_qteBoostSpeed -= m_qteBoostDecay * inputs.eventTime * inputs.stepTime * 0.001f;
            // The last step may take the boost below 0. That does not reach the movement, since
            // UpdateMotion adds the boost only while the flag is set.
            if (m_qteBoostSpeed <= 0.0f) {
                m_qteBoostActive = false;
                m_effects.StopQteBoostFlame();
            }
        }
    }
    if (m_guide) {
        m_guide->UpdateReveal(inputs.stepTime * 0.001f);
    }
}

// Runs on every update, so a changed option takes effect on the next step. The first group
// replaces the car's own values only under the override; the second is always overwritten, so a
// value written to those members elsewhere lasts only until the next update.
void Car::LoadTunables()
{
    if (GameOptions::GetBool("Override Rivozer")) {
        m_turnRadius = GameOptions::GetFloat("Turn Radius");
        m_maxSpeed = static_cast<float>(GameOptions::GetInt("Max_Speed"));
        m_acceleration = GameOptions::GetFloat("Acceleration");
        m_magnetization = GameOptions::GetFloat("Track_Magnetization_Base");
        m_deceleration = GameOptions::GetFloat("Deceleration");
        // This threshold, the minimum collision speed and the crash speed are shares of the
        // maximum speed, not speeds: OnWallHit compares or multiplies them with m_maxSpeed.
        m_crashThreshold = GameOptions::GetFloat("CrashThreshold");
        m_minimumCollisionSpeed = GameOptions::GetFloat("MinimumCollisionSpeed");
        m_collisionDelay = GameOptions::GetFloat("CollisionDelay");
    }
    m_slideDeceleration = GameOptions::GetInt("SlideDeceleration");
    m_crashDeceleration = GameOptions::GetInt("CrashDeceleration");
    m_crashSpeed = GameOptions::GetFloat("CrashSpeed");
    m_nitroBoostAmount = static_cast<float>(GameOptions::GetInt("Nitro Boost Amt"));
    m_maxFuel = static_cast<float>(GameOptions::GetInt("Total Fuel"));
    // Both nitro times are in milliseconds, because BurnFuel adds the step's milliseconds to the
    // counters they are compared with.
    m_nitroMinimumTime = static_cast<float>(GameOptions::GetInt("Nitro Boost Min Time"));
    m_nitroCooldownTime = static_cast<float>(GameOptions::GetInt("Nitro Boost Cooldown Time"));
    m_fuelRefillAmount = static_cast<float>(GameOptions::GetInt("Nitro Boost Refill Rate"));
}

// Turns the heading toward an aim point by at most this step's limit, moves along it, then pulls
// the car toward the path point. Needs a positive m_maxSpeed, which Update checks beforehand,
// because the turn limit and the pull both divide by it.
tessel::core::vector3df Car::UpdateMotion(const tessel::core::vector3df& pathPoint,
                                          const tessel::core::vector3df& pathTangent,
                                          const tessel::core::vector3df& side, const tessel::core::vector3df& up,
                                          float milliseconds)
{
    using carhandling::Normalised;
    using tessel::core::vector3df;
    const float seconds = milliseconds * 0.001f;
    const float reach = m_shortAim ? carhandling::kShortAimDistance : carhandling::kLongAimDistance;
    const vector3df aim = Normalised(pathPoint + pathTangent * reach - m_position);

    const vector3df projected = carhandling::ProjectHeading(m_heading, aim, up);
    // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN; the
    // clamp prevents that. Alpha stays in radians for the turn, while m_steeringAngle holds
    // degrees.
    const float alpha = std::acos(std::clamp(projected.dotProduct(aim), -1.0f, 1.0f));
    m_steeringAngle = alpha * carhandling::kRadiansToDegrees;
    m_turnAxisSide = side;

    // Alpha has no sign, so the cross product tells on which side of the aim the heading lies.
    // With up (0,1,0), aim (0,0,1) and heading (1,0,0) it is (0,1,0), so the turn goes about -up
    // and brings the heading back to the aim.
    const bool reversed = Normalised(aim).crossProduct(Normalised(projected)).dotProduct(up) > 0.0f;
    if (reversed) {
        m_turnAxisSide = -side;
    }
    const vector3df axis = reversed ? -up : up;
    // A key does not steer by itself: it doubles the turn limit when it matches the side the car
    // must turn to anyway. The opposite key changes nothing.
    const float keyFactor =
        (!reversed && m_steeringKey == kSteerOneSide) || (reversed && m_steeringKey == kSteerOtherSide) ? 2.0f : 1.0f;
    m_heading = projected;

    float maxTurn = carhandling::kUnlimitedTurn;
    if (!m_qteBoostActive) {
        // A place off the pieces keeps the full turn.
        const float piece = m_currentPiece != nullptr
                                ? static_cast<float>(DataManager::GetTemplateTurnPercentage(m_currentPiece)) * 0.01f
                                : 1.0f;
        // A standing car may turn at twice m_turnRadius, a car at or above its maximum at once
        // that value. The piece's share enters here and again below, so 50 percent leaves a
        // quarter of the turn.
        maxTurn = (2.0f - std::clamp(m_speed / m_maxSpeed, 0.0f, 1.0f)) * m_turnRadius * piece;
        if (m_wideRoad) {
            const float drift = GameOptions::GetFloat("Wider Road Drift");
            // A drift of 0 or less leaves the turn as it is, which also avoids a division by zero.
            if (drift > 0.0f) {
                maxTurn /= drift;
            }
        }
        // The limit becomes radians for this step, so m_turnRadius acts as a rate in radians per
        // second. A value of 1 at full speed, with every other factor 1, allows 0.016 radians in
        // 16 ms, a little under 1 degree.
        maxTurn *= piece * seconds * keyFactor * m_turnFactor;
    }

    // The rotation needs a direction to turn, so a projection that came out as zero is replaced by
    // the aim.
    if (m_heading == vector3df(0.0f, 0.0f, 0.0f)) {
        m_heading = aim;
    }
    // The limit binds only a moving car; at speed 0 the whole angle is turned at once.
    const float turn = m_speed > 0.0f && maxTurn < alpha ? maxTurn : alpha;
    m_heading = tessel::core::quaternion().fromAngleAxis(turn, Normalised(axis)).rotateVect(m_heading);
    m_heading.normalize();

    m_aimDirection = aim;
    m_up = up;
    m_previousPosition = m_position;
    // The boost adds to the distance covered but not to m_speed, so acceleration, turn limit and
    // pull do not see it.
    const float travel = m_qteBoostActive ? m_speed + m_qteBoostSpeed : m_speed;
    m_position += m_heading * travel * seconds;

    const vector3df toLane = Normalised(pathPoint - m_position);
    const float pull = m_quickTimeEvent && m_quickTimeEvent->IsActive() ? 3.0f : 1.0f;
    // The pull has the same length however far the lane is. It grows with the speed share, so a
    // standing car is not dragged sideways: a magnetization of 10 at half speed moves the car 0.08
    // units in 16 ms, or 0.24 during a quick time event.
    m_position += toLane * m_magnetization * pull * seconds * (m_speed / m_maxSpeed);

    m_targetPoint = pathPoint;
    setPosition(m_position);
    return m_position;
}

// Builds a target rotation from the direction of travel and the road's side, then blends the body
// toward it. It divides by m_maxSpeed, so it shares UpdateMotion's precondition.
void Car::UpdateOrientation(const tessel::core::vector3df& frameForward, const tessel::core::vector3df& side,
                            float milliseconds)
{
    using carhandling::Normalised;
    using tessel::core::quaternion;
    using tessel::core::vector3df;
    vector3df forward = frameForward;
    // Against a wall, and for a while after, the body follows the heading.
    if (m_inCollision || m_collisionDelay * 0.5f > m_timeSinceWallContact) {
        forward = m_heading;
    }
    const vector3df bodyUp = Normalised(side).crossProduct(forward);
    // Crossing again makes the side axis perpendicular to the forward axis even when the given
    // side is not, as can happen when the heading has replaced the frame's forward.
    const vector3df bodySide = Normalised(forward.crossProduct(bodyUp));
    m_forward = bodySide;

    tessel::core::matrix4 frame;
    const vector3df axes[3] = {Normalised(forward), Normalised(bodyUp), bodySide};
    for (int i = 0; i < 3; ++i) {
        frame[i] = axes[i].X;
        frame[i + 4] = axes[i].Y;
        frame[i + 8] = axes[i].Z;
    }
    quaternion target(frame);
    target.makeInverse();

    const float ratio = m_speed / m_maxSpeed;
    // The blend grows with the square of the speed share. In a 16 ms step a quarter of the maximum
    // gives 0.2, full speed gives 3.2 and is capped at 1, so the body takes the target at once; at
    // standstill it keeps its rotation.
    const float t = std::min(ratio * ratio * milliseconds * 0.2f, 1.0f);
    quaternion rotation;
    rotation.slerp(getRotation(), target * m_baseRotation, t);
    setRotation(rotation);
    // Taken from the blended rotation, so it tells where the body points now rather than where it
    // is turning to.
    m_forward = (m_baseRotation * rotation).rotateVect(vector3df(0.0f, 0.0f, -1.0f));
}

void Car::UpdateTires(const tessel::core::vector3df& frameForward, const tessel::core::vector3df& pathTangent,
                      float milliseconds)
{
    using carhandling::Normalised;
    using tessel::core::quaternion;
    using tessel::core::vector3df;
    // The speed counts as degrees per second here: 500 adds 8 degrees in 16 ms. The angle advances
    // before the scene node check, so it keeps running while there is no node.
    m_wheelSpinAngle += m_speed * milliseconds * 0.001f;
    if (m_wheelSpinAngle > 360.0f) {
        m_wheelSpinAngle = std::fmod(m_wheelSpinAngle, 360.0f);
    }
    if (GetSceneNode() == nullptr) {
        return;
    }
    vector3df spun(0.0f, 0.0f, 1.0f);
    spun.rotateYZBy(m_wheelSpinAngle);
    quaternion spin;
    spin.rotationFromTo(vector3df(0.0f, 0.0f, 1.0f), spun);

    quaternion steer;
    if (m_speed > carhandling::kTireSteerSpeed) {
        // The lower bound of 0 limits the steering angle to 90 degrees, even when the path points
        // backward.
        float h = std::acos(std::clamp(Normalised(frameForward).dotProduct(Normalised(pathTangent)), 0.0f, 1.0f)) *
                  carhandling::kRadiansToDegrees;
        // The angle from acos has no sign; the Y part of the cross product supplies it, which
        // takes world Y as up.
        if (frameForward.crossProduct(pathTangent).Y > 0.0f) {
            h = -h;
        }
        vector3df steered(0.0f, 1.0f, 0.0f);
        steered.rotateXYBy(h);
        steer.rotationFromTo(vector3df(0.0f, 1.0f, 0.0f), steered);
    }
    const quaternion rotation = carhandling::kTireRest * steer * spin;
    for (const char* name : kTireNodes) {
        // Every listed tire gets the same rotation; a name the model lacks is skipped.
        if (tessel::scene::ISceneNode* tire = FindModelNode(name)) {
            tire->setRotation(rotation);
        }
    }
}

// Picks one of four courses: hold or slow during an event or near a wall, hand over to Decelerate
// above the maximum, climb evenly under nitro, or follow the bell curve.
void Car::Accelerate(float milliseconds)
{
    if (!HasMaxSpeed()) {
        return;
    }
    const float seconds = milliseconds * 0.001f;
    const bool qteRunning = m_quickTimeEvent && m_quickTimeEvent->IsActive();
    if (qteRunning || m_inCollision || m_collisionDelay > m_timeSinceWallContact) {
        if (qteRunning) {
            m_speed = std::max(m_speed - m_qteSlowdownRate * seconds, m_speedFloor);
        }
        m_accelerating = true;
        // A car stopped against a wall drives off it.
        if (!(m_inCollision && m_speed < carhandling::kWallHitSpeedShare * m_maxSpeed)) {
            return;
        }
    } else if (m_speed > m_maxSpeed && !m_nitroActive) {
        // Passing true keeps m_accelerating set, so the start animation and kick are not repeated
        // once the speed is back in range. The two methods cannot call each other endlessly,
        // because Decelerate does not call back under this same condition.
        Decelerate(milliseconds, true);
        return;
    }

    if (m_nitroActive || m_nitroMinimumTime > m_nitroElapsedTime) {
        m_accelerating = true;
    }
    if (!m_accelerating) {
        if (!carhandling::IsOneOf(m_currentAnimation,
                                  {"accelerate", "side_hit_a_wall_left", "side_hit_a_wall_right"})) {
            PlayAnimation("accelerate", false);
        }
        m_accelerationStartSpeed = m_speed;
        m_accelerating = true;
        m_speed += carhandling::kAccelerationKick;
    }
    // The curve gives 0 at the start speed and less below it, so a car slowed to that point, by a
    // wall for instance, could not pick up again. The new start and the kick lift it off: from 100
    // to 110 with a maximum of 300, the curve is 0.19.
    if (!(m_accelerationStartSpeed < m_speed)) {
        m_accelerationStartSpeed = m_speed;
        m_speed += carhandling::kAccelerationKick;
    }
    // Keeps the range above zero, since the curve divides by it.
    if (!(m_maxSpeed > m_accelerationStartSpeed)) {
        m_accelerationStartSpeed = m_maxSpeed - carhandling::kAccelerationKick;
    }

    if (m_nitroActive) {
        const float top = m_maxSpeed + m_nitroBoostAmount;
        if (m_speed < top) {
            m_speed += GameOptions::GetFloat("Nitro Acceleration") * m_acceleration * seconds;
        } else {
            // The cap acts on the step after the top is passed, so the speed may exceed it for one
            // step.
            m_speed = top;
        }
        return;
    }
    // A bell over the speeds from the start to the maximum: 0 at both ends,
    // 1 halfway, negative above the maximum.
    const float range = m_maxSpeed - m_accelerationStartSpeed;
    const float s = (m_speed - m_accelerationStartSpeed) / range;
    const float curve = 1.0f - (2.0f * s - 1.0f) * (2.0f * s - 1.0f);
    // From 200 toward 1000, a car at 600 is halfway and the curve is 1. With a range share of 0.8
    // and an acceleration of 500 it gains 6.4 in 16 ms. A phase begun nearer the maximum gains
    // less.
    m_speed += curve * (range / m_maxSpeed) * m_acceleration * seconds;
}

// Lowers the speed no further than m_speedFloor; a car already below the floor is accelerated
// instead. During a quick time event the event's own rate applies.
void Car::Decelerate(float milliseconds, bool keepAccelerating)
{
    const float seconds = milliseconds * 0.001f;
    if (m_quickTimeEvent && m_quickTimeEvent->IsActive()) {
        m_speed = std::max(m_speed - m_qteSlowdownRate * seconds, m_speedFloor);
        return;
    }
    if (m_speed < m_speedFloor) {
        // Above the maximum the acceleration would hand the step back here:
        // the car keeps its speed instead.
        if (!(m_speed > m_maxSpeed && !m_nitroActive)) {
            Accelerate(milliseconds);
        }
        return;
    }
    // Must come before m_accelerating is cleared below, or the animation would not start.
    if (!IsActionAnimationPlaying() && m_accelerating) {
        PlayAnimation("break", false);
    }
    if (m_speed < 100.0f &&
        !carhandling::IsOneOf(m_currentAnimation, {"idle", "vroosha_left", "vroosha_right", "win_04"})) {
        PlayAnimation("idle", true);
    }
    if (!keepAccelerating) {
        m_accelerating = false;
    }
    const float wide = m_wideRoad ? 3.0f : 1.0f;
    m_speed = std::max(m_speed - m_deceleration * wide * seconds, m_speedFloor);
}

void Car::SetQteSlowdown(float time)
{
    // The rate brings the speed down to the maximum within the given seconds: from 1400 to 1000 in
    // 2 s is 200 per second. A car not above its maximum, or a time of 0 or less, gives 0 and the
    // speed holds.
    m_qteSlowdownRate = m_speed > m_maxSpeed && time > 0.0f ? (m_speed - m_maxSpeed) / time : 0.0f;
}

// Without a tracker both touch flags become false and the keys still work. The gesture and
// m_touchProximity keep their old values when there is nothing new to read.
void Car::HandleInput(bool& touched, bool& justTouched, const tessel::core::vector3df& touchPoint,
                      TouchGesture& gesture, TouchTracker* tracker)
{
    touched = tracker != nullptr && (tracker->GetFlags() & TouchTracker::kTouched) != 0;
    justTouched = tracker != nullptr && tracker->IsJustTouched();
    const RacePath* path = touched ? DataManager::GetInstance()->GetRacePath(m_pathId) : nullptr;
    if (path != nullptr && path->GetCount() > 0) {
        // The search wraps round the end of the car's own path.
        const int32_t count = path->GetCount();
        // The second modulo handles negative indices: -3 on a path of 50 gives 47.
        const int32_t w = ((m_waypointIndex % count) + count) % count;
        float best = touchPoint.getDistanceFrom(path->GetWaypoint(w));
        int32_t bestIndex = w + 1;
        // The index runs on past the end and wraps only for the lookup, so its distance from w + 1
        // tells how far ahead the waypoint is. On a short path waypoints come up twice, but the
        // strict comparison keeps the first.
        for (int32_t i = w + 1; i <= w + carhandling::kTouchSearchWaypoints; ++i) {
            const float distance = touchPoint.getDistanceFrom(path->GetWaypoint(i % count));
            if (distance < best) {
                best = distance;
                bestIndex = i;
            }
        }
        // The reach grows by one unit per waypoint ahead, so distant touches may be less exact.
        // Twenty waypoints on it is 35, and a touch 7 units away gives 0.8.
        const float reach = carhandling::kTouchReach + static_cast<float>(bestIndex - (w + 1));
        m_touchProximity = best < reach ? 1.0f - best / reach : 0.0f;
    }
    if (tracker != nullptr && tracker->HasGesture()) {
        gesture = tracker->PopGesture();
    }

    if (GameUtils::IsKeyDown(carhandling::kKeyOtherSide1) || GameUtils::IsKeyDown(carhandling::kKeyOtherSide2)) {
        m_steeringKey = kSteerOtherSide;
    } else if (GameUtils::IsKeyDown(carhandling::kKeyOneSide1) || GameUtils::IsKeyDown(carhandling::kKeyOneSide2)) {
        m_steeringKey = kSteerOneSide;
    } else {
        m_steeringKey = kSteerNone;
    }
    if (GameUtils::WasKeyPressed(carhandling::kKeyNitro)) {
        UseNitro();
    }
    if (GameUtils::WasKeyReleased(carhandling::kKeyNitro)) {
        StopNitro(false);
    }
}

void Car::OnWallHit(bool rightSide, const tessel::core::vector3df& wallDirection, float amount)
{
    if (m_speed > 0.0f) {
        m_effects.PlayWallSparks(rightSide);
    }
    m_straightState = 0;
    // Tested before m_inCollision is set below, so a lasting contact raises the event once.
    if (!m_inCollision) {
        SetRaceEvent(kEventWallHit);
    }
    m_timeSinceWallContact = 0.0f;
    if (m_nitroActive) {
        StopNitro(true);
    }
    m_inCollision = true;
    // Uses the speed before this hit reduces it. While m_crashed stays set, later contacts also
    // take the crash speed but do not restart the animation.
    if (HasMaxSpeed() && m_speed / m_maxSpeed > m_crashThreshold && !m_crashed) {
        m_crashed = true;
        PlayAnimation(rightSide ? "side_hit_a_wall_right" : "side_hit_a_wall_left", false);
    }
    if (m_speed > m_maxSpeed * m_minimumCollisionSpeed) {
        if (m_crashed) {
            m_speed = m_maxSpeed * m_crashSpeed;
        } else {
            m_speed -= static_cast<float>(m_slideDeceleration) * amount;
        }
        // With a maximum of 1000, an accelerating car slowed to 150 is put back to 200; one that
        // is not accelerating is only kept from going below 0.
        if (m_speed < carhandling::kWallHitSpeedShare * m_maxSpeed && m_accelerating) {
            m_speed = carhandling::kWallHitSpeedShare * m_maxSpeed;
        } else if (m_speed < 0.0f) {
            m_speed = 0.0f;
        }
    }
    // Scraping along the wall turns the car with it.
    const float y = m_heading.crossProduct(wallDirection).Y;
    // The sign tells on which side of the wall's direction the heading points, and the two walls
    // need opposite signs. A heading on the other side is left alone.
    if ((rightSide && y > 0.0f) || (!rightSide && y < 0.0f)) {
        m_heading = wallDirection;
    }
}
