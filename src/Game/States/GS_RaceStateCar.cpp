// The race state's player car: its creation, its place on a race path and
// its simulation sub-step.
#include <algorithm>

#include "Game/GameData/DataManager.h"
#include "Game/Racing/Car.h"
#include "Game/Racing/QuickTimeEvent.h"
#include "Game/Racing/RacePath.h"
#include "Game/States/GS_RaceState.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameOptions/GameOptions.h"
#include "ZKLegacy/Commons.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/animation/ITimeline.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNode.h"

namespace raceStateCar {

using tessel::core::vector3df;

// A stunt's clip plays at its own speed when the car drives this fast.
constexpr float kAnimationSpeedUnit = 1800.0f;
// The car's model scale on the track.
constexpr float kModelScale = 240.0f;
// The car takes the single step of its placing at this speed, and stands
// after it.
constexpr float kPlacingSpeed = 10.0f;
// Speeds outside [0, kSpeedLimit) are faults of the car's motion.
constexpr float kSpeedLimit = 10000.0f;
// After the finish the car runs out five times faster than it coasts.
constexpr float kFinishedDeceleration = 5.0f;
// The finished car celebrates once it is this slow.
constexpr float kWinClipSpeed = 50.0f;
// The start-tap event during the countdown ignores this tutorial step.
constexpr int32_t kTutorialNoStartTapStep = 26;

// A clip without a controller is skipped, so callers may pass on whatever the animator returns.
void SetPlaybackSpeed(tessel::collada::ITimeline* controller, float speed)
{
    if (controller != nullptr) {
        controller->setSpeed(speed);
    }
}

}  // namespace raceStateCar

// The ground point is written only while the screen is touched, so callers must set it beforehand
// and check touching before using it.
void GS_RaceState::ReadTouchInput(bool& touching, bool& tap, tessel::core::vector3df& groundPoint,
                                  TouchGesture& gesture, Car* /*car*/)
{
    TouchTracker& tracker = GetTouchTracker();
    touching = (tracker.GetFlags() & TouchTracker::kTouched) != 0;
    tap = tracker.IsJustTouched();
    if (touching) {
        groundPoint = m_raceCamera.ScreenToGround(tracker.GetTouchPosition(0), 0.0f);
    }
    // Each call takes one waiting gesture off the tracker, even when nobody uses it, so a second
    // call in the same sub-step yields the next gesture, not the same one.
    gesture = tracker.HasGesture() ? tracker.PopGesture() : TouchGesture();
}

// The old car is destroyed before the new one is built. Without a scene manager the setup carries
// no model, which is why the placing code checks the scene node before touching it.
void GS_RaceState::CreatePlayerCar()
{
    m_playerCar.reset();
    const std::string model = DataManager::GetInstance()->GetSelectedCarModel();
    CarSetup setup;
    if (m_sceneManager != nullptr) {
        setup.model =
            tessel::collada::CColladaDatabase::constructScene(model.c_str(), m_sceneManager->getVideoDriver());
    }
    setup.name = model;
    setup.parent = m_raceLight.get();
    setup.forwardAxis = tessel::core::vector3df(0.0f, 0.0f, 1.0f);
    setup.pathId = 0;
    setup.waypointIndex = 0;
    setup.laneOffset = 0.0f;
    m_playerCar = std::make_unique<Car>(std::move(setup));
}

void GS_RaceState::PlacePlayerCar()
{
    if (!m_playerCar) {
        return;
    }
    // The stats go in before placing because placing already runs one simulation step.
    m_playerCar->ApplyProfileStats();
    // The step is 0.1 ms long: at an effective speed of 10 the car moves 10 * 0.0001 = 0.001
    // units, enough to run the path logic without visibly leaving the start.
    PlaceCarOnPath(0.1f, GetFirstRacePath(), m_playerCar.get());
    tessel::scene::ISceneNode* root = TycoonMapManager::GetInstance()->GetMapRootNode();
    if (root != nullptr && m_playerCar->GetSceneNode() != nullptr) {
        root->addChild(m_playerCar->GetSceneNode());
    }
}

void GS_RaceState::PlaceCarOnPath(float dt, RacePath* path, Car* car)
{
    if (!StartPlacingCar(path, car)) {
        return;
    }
    PutCarOnStart(path, car);
    FinishPlacingCar(dt, path, car);
}

// The count must exceed the start index: 32 waypoints end at index 31, so 33 is the smallest path
// that passes.
bool GS_RaceState::StartPlacingCar(RacePath* path, Car* car)
{
    if (car == nullptr) {
        return false;
    }
    if (path == nullptr || path->GetCount() <= kStartWaypoint) {
        ZKLegacy::Api::debug_out("GS_RaceState::PlaceCarOnPath: no path of more than %d waypoints to start on",
                                 kStartWaypoint);
        return false;
    }
    // A stunt still running would send the placing step into the clip branch of updateCar, and the
    // car would never be driven onto the path.
    if (car->IsInTrackAnimation()) {
        car->EndTrackAnimation(kStartWaypoint);
    }
    return true;
}

// The waypoint is set first because the start point is computed from it. The path id must be set
// before the placing step, since updateCar looks the path up by that id.
void GS_RaceState::PutCarOnStart(RacePath* path, Car* car)
{
    car->SetWaypointIndex(kStartWaypoint);
    car->SetPathId(path->GetId());
    car->SetSimPosition(path->GetPointAtDistance(0.0f, car->GetWaypointIndex(), 0.0f, car->GetLaneSeed()));
}

void GS_RaceState::FinishPlacingCar(float dt, RacePath* path, Car* car)
{
    const tessel::core::vector3df direction = path->GetDirection(car->GetWaypointIndex());
    tessel::core::quaternion rotation;
    // The model's forward is +Z, the same axis the player car's setup names, so this turns it to
    // face along the track at the start waypoint.
    rotation.rotationFromTo(tessel::core::vector3df(0.0f, 0.0f, 1.0f), direction);
    car->SetFrame(direction);
    if (tessel::scene::ISceneNode* model = car->GetSceneNode()) {
        model->setRotation(rotation);
        model->setScale(tessel::core::vector3df(raceStateCar::kModelScale));
    }

    car->SetSpeed(raceStateCar::kPlacingSpeed);
    updateCar(car, dt);
    // Zeroing comes after the step, which also discards any acceleration or braking that step
    // applied.
    car->SetSpeed(0.0f);
}

// The flag tells DriveCar to skip this sub-step's deceleration. Once the race is finished neither
// happens, for whichever car is passed, so cars only slow down.
void GS_RaceState::AccelerateCar(float dt, Car* car)
{
    if (!m_finished && car != nullptr) {
        m_accelerateThisStep = true;
        car->Accelerate(dt);
    }
}

// One sub-step, dt in milliseconds: input, a running quick-time event, sound, effects and race
// time come first, then either the stunt clip or the driving moves the car.
void GS_RaceState::updateCar(Car* car, float dt)
{
    if (car == nullptr) {
        return;
    }
    DataManager* data = DataManager::GetInstance();
    RacePath* path = data->GetRacePath(car->GetPathId());
    if (path == nullptr) {
        // The car's path went with a rebuilt track; it has nowhere to drive.
        return;
    }
    const float seconds = dt * 0.001f;
    const bool player = car == m_playerCar.get();

    bool touching = false;
    bool tap = false;
    tessel::core::vector3df groundPoint;
    TouchGesture gesture;
    ReadTouchInput(touching, tap, groundPoint, gesture, car);

    QuickTimeEvent* event = car->GetQuickTimeEvent();
    if (event != nullptr && event->IsActive()) {
        TouchTracker& tracker = GetTouchTracker();
        // The queue is drained, so several gestures arriving within one sub-step all reach the
        // event; each is passed with the same tap state.
        while (gesture.type != TouchGesture::kNone) {
            event->OnGesture(tap, gesture);
            gesture = tracker.HasGesture() ? tracker.PopGesture() : TouchGesture();
        }
        // From countdown phase 5 on, a tap event is settled here: success gives the start boost,
        // and otherwise it fails once it has been active for the configured duration.
        if (event->IsType(QuickTimeEvent::kTap) && m_countdownPhase > 4 &&
            TutorialManager::GetInstance()->GetStep() != raceStateCar::kTutorialNoStartTapStep) {
            if (event->IsSuccess()) {
                car->Start321GoBoost();
                event->Succeed();
            } else if (event->GetActiveTime() >= GameOptions::GetFloat("QTE_321Go_TapDuration")) {
                event->Fail();
            }
        }
    }

    if (player) {
        car->ResumeVehicleSound();
    }
    car->UpdateVehicleSound(dt, m_raceCamera.GetPosition());
    car->UpdateEffects(dt);
    // Race time is kept in seconds and added before the stunt branch returns, so time spent in a
    // clip counts too.
    if (car->IsRaceTimerRunning()) {
        car->AddRaceTime(seconds);
    }

    if (car->IsInTrackAnimation()) {
        StepTrackAnimation(car, path, dt);
        return;
    }
    // Nitro accelerates without a touch. A car carried by a clip never gets here, as the clip sets
    // its speed.
    if (touching || car->IsNitroRunning()) {
        AccelerateCar(dt, car);
    }
    DriveCar(car, path, dt, player && m_finished);
}

void GS_RaceState::StepTrackAnimation(Car* car, RacePath* path, float dt)
{
    // The finished clip hands the car back at the next piece boundary; driving resumes with the
    // following sub-step.
    if (car->IsTrackAnimationDone(path->GetPiece(car->GetWaypointIndex()))) {
        car->EndTrackAnimation(path->GetNextPieceBoundary(*car));
        return;
    }
    QuickTimeEvent* event = car->GetQuickTimeEvent();
    if (event == nullptr) {
        return;
    }
    event->Update(dt);
    const float length = car->GetTrackAnimationLength();
    // The share of the clip already played: length 4 with 1 remaining gives 0.75. A clip without
    // length counts as fully played, which avoids dividing by zero.
    const float ratio = length > 0.0f ? std::min(1.0f - car->GetTrackAnimationRemaining() / length, 1.0f) : 1.0f;
    const float entry = event->GetEntrySpeed();
    float speed = 0.0f;
    // A completed event ramps up by the piece's boost: entry 1800, boost 300, halfway gives 1950.
    // Otherwise the speed sinks toward entry times the slowdown option: with 0.6, halfway gives
    // 1800 - 1800 * 0.4 * 0.5 = 1440.
    if (event->IsCompleted()) {
        const uint8_t* piece = car->GetCurrentPiece();
        const int32_t boost = piece != nullptr ? DataManager::GetTemplateBoost(piece) : 0;
        speed = entry + static_cast<float>(boost) * ratio;
    } else {
        speed = entry - entry * (1.0f - GameOptions::GetFloat("QTE_Fail_Slowdown")) * ratio;
    }
    car->SetSpeed(speed);
    const float playback = speed / raceStateCar::kAnimationSpeedUnit;
    // The track clip and the car's own clip get the same rate, so they stay in step; 1950 plays at
    // about 1.08.
    raceStateCar::SetPlaybackSpeed(car->GetTrackAnimator().GetController(), playback);
    if (const AnimationSetPtr& own = car->GetAnimationSet()) {
        raceStateCar::SetPlaybackSpeed(own->getTimelineController(), playback);
    }
}

void GS_RaceState::DriveCar(Car* car, RacePath* path, float dt, bool finishedPlayer)
{
    const float seconds = dt * 0.001f;
    const float speed = car->GetEffectiveSpeed();
    // Written as a negated range so that NaN, which fails both comparisons, is reported as well.
    if (!(speed >= 0.0f && speed < raceStateCar::kSpeedLimit)) {
        ZKLegacy::Api::AssertFail(__FILE__, __LINE__, "GS_RaceState::updateCar",
                                  "speed >= 0 && speed < 10000 && \"The car's speed %g is out of range\"",
                                  static_cast<double>(speed));
    }

    // The distance to cover is speed times seconds: 1800 over 16 ms is 28.8 units.
    const RaceTarget target = path->GetSteeringTarget(speed * seconds, car->GetWaypointIndex(), car->GetLaneOffset(),
                                                      car->GetLaneSeed(), *car);
    if (target.qteHandled) {
        car->SetWaypointIndex(target.waypointIndex);
        car->SetLaneOffset(1.0f);
        // This early exit skips the normal clearing below, so the flag is cleared here; left set,
        // it would suppress deceleration in a later sub-step.
        m_accelerateThisStep = false;
        return;
    }

    const QuickTimeEvent* event = car->GetQuickTimeEvent();
    CarStepInputs inputs;
    // During an event the car drives the middle of the road.
    inputs.pathPoint = event != nullptr && event->IsActive() ? (target.edgeA + target.edgeB) * 0.5f : target.linePoint;
    inputs.pathTangent = target.lineDirection;
    inputs.frameForward = target.aimDirection;
    inputs.side = target.side;
    inputs.up = target.normal;
    inputs.stepTime = dt;
    inputs.eventTime = dt;
    car->Update(inputs);

    car->SetLookAhead(target.farVector, target.lookAheadIndex, target.lookAheadFraction);
    // Waypoint and lane offset are stored for the next sub-step, whose steering target starts from
    // them.
    car->SetWaypointIndex(target.waypointIndex);
    car->SetLaneOffset(target.fraction);
    car->SetPathId(target.pathId);
    // The path is looked up again because the target may have moved the car to another one; the
    // edges must be tested against the path it is on now.
    if (RacePath* now = DataManager::GetInstance()->GetRacePath(car->GetPathId())) {
        now->TestRoadEdges(*car, target.side, seconds);
    }
    if (target.switchedPath) {
        car->RedrawLaneSeed();
    }
    if (!m_accelerateThisStep) {
        car->Decelerate(finishedPlayer ? dt * raceStateCar::kFinishedDeceleration : dt, false);
    }
    m_accelerateThisStep = false;

    if (finishedPlayer) {
        const float now = car->GetEffectiveSpeed();
        // The name check keeps the clip from restarting every sub-step, and an action animation is
        // allowed to end first. A car already at zero does not start it.
        if (now > 0.0f && now < raceStateCar::kWinClipSpeed && car->GetCurrentAnimation() != "win_04" &&
            !car->IsActionAnimationPlaying()) {
            car->PlayAnimation("win_04", false);
        }
    }
}
