// The character vehicles that drive round the track being built.
#include "Game/Racing/TrackNPCFleet.h"

#include <algorithm>

#include "Core/GameRandom.h"
#include "Core/GameUtils.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Racing/QuickTimeEvent.h"
#include "Game/Racing/RacePath.h"
#include "Game/Racing/TrackNPCCar.h"
#include "Game/Town/TycoonMapManager.h"
#include "GameOptions/GameOptions.h"
#include "ZKLegacy/Commons.h"
#include "tessel/collada/animation/ITimeline.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ICameraSceneNode.h"
#include "tessel/scene/ISceneNode.h"

namespace tracknpcfleet {

using tessel::core::vector3df;

// Keeps a group of computer-driven cars moving round the first race path of the track. Create
// builds one car per model name and places them; Update cuts each frame into short steps for
// StepVehicle, which either advances a running stunt or steers along the path and stores the new
// path position on the car. m_placed ties these together: it is cleared when there is no path to
// drive or a car's path has gone, and Update then places the whole group again. The fleet owns the
// cars in m_vehicles, while those in m_others are only shown, hidden, paused and resumed here.
TrackNPCFleet* sFleet = nullptr;

// The scale of a vehicle's model on the track map.
constexpr float kModelScale = 240.0f;
// The look-ahead scale climbs back to 1 over 10 seconds after a stunt.
constexpr float kLookAheadRecovery = 0.1f * 0.001f;
// A stunt's animation plays at full speed at this car speed.
constexpr float kAnimationSpeedUnit = 1800.0f;
// The speed a vehicle takes the single step of its placing at.
constexpr float kPlacingSpeed = 10.0f;

// The model's shadow: it hangs under the model, or under the track
// animation's nodes during a stunt.
tessel::scene::ISceneNode* ShadowOf(tessel::scene::ISceneNode* model)
{
    // The pointer is borrowed from the node tree: use it at once and do not keep it.
    return model != nullptr ? model->getSceneNodeFromName("SHADOW").get() : nullptr;
}

void SetShown(TrackNPCCar* vehicle, bool shown)
{
    tessel::scene::ISceneNode* model = vehicle->GetSceneNode();
    if (model == nullptr) {
        return;
    }
    model->setVisible(shown);
    if (tessel::scene::ISceneNode* shadow = ShadowOf(model)) {
        shadow->setVisible(shown);
    }
}

vector3df ListenerPosition()
{
    Game* game = Game::GetInstance();
    tessel::scene::CSceneManager* scenes = game != nullptr ? game->GetSceneManager() : nullptr;
    if (scenes == nullptr || !scenes->getActiveCamera()) {
        // Without a scene or a camera, sounds are heard from the origin.
        return vector3df();
    }
    return scenes->getActiveCamera()->getAbsolutePosition();
}

void SetPlaybackSpeed(tessel::collada::ITimeline* controller, float speed)
{
    if (controller != nullptr) {
        controller->setSpeed(speed);
    }
}

}  // namespace tracknpcfleet

TrackNPCFleet* TrackNPCFleet::GetInstance()
{
    if (tracknpcfleet::sFleet == nullptr) {
        tracknpcfleet::sFleet = new TrackNPCFleet();
    }
    return tracknpcfleet::sFleet;
}

void TrackNPCFleet::DestroyInstance()
{
    // Deleting null does nothing, so this may be called without an instance. A later GetInstance
    // makes a new, empty fleet.
    delete tracknpcfleet::sFleet;
    tracknpcfleet::sFleet = nullptr;
}

TrackNPCFleet::TrackNPCFleet() = default;

TrackNPCFleet::~TrackNPCFleet()
{
    DeleteAll();
}

RacePath* TrackNPCFleet::UsableFirstPath()
{
    const auto& paths = DataManager::GetInstance()->GetRacePaths();
    RacePath* first = paths.empty() ? nullptr : paths.begin()->second.get();
    // A path of fewer than two waypoints has nowhere to place or drive a
    // vehicle.
    if (first != nullptr && first->GetCount() >= 2) {
        // Clearing the flag lets the next loss of the path be logged again. While the path is
        // missing, the message appears once, although Update asks in every frame.
        m_reportedNoPath = false;
        return first;
    }
    if (!m_reportedNoPath) {
        m_reportedNoPath = true;
        ZKLegacy::Api::debug_out("TrackNPCFleet: the track has no race path to drive (%s): the vehicles stay hidden",
                                 first == nullptr ? "none" : "too few waypoints");
    }
    return nullptr;
}

void TrackNPCFleet::Create()
{
    // With the cars already made, a second call only shows them; they keep their places on the
    // path.
    if (!m_vehicles.empty()) {
        ShowAll();
        return;
    }
    Game* game = Game::GetInstance();
    tessel::scene::CSceneManager* scenes = game != nullptr ? game->GetSceneManager() : nullptr;
    for (const char* modelName : kModels) {
        CarSetup setup;
        setup.name = modelName;
        if (scenes != nullptr) {
            setup.model = GameUtils::LoadScene(modelName, scenes);
            if (!setup.model) {
                // The vehicle still drives, unseen.
                ZKLegacy::Api::debug_out("TrackNPCFleet: cannot load the model %s", modelName);
            }
        }
        // The fleet owns the car through m_vehicles, and DeleteAll frees it.
        m_lastCreated = new TrackNPCCar(std::move(setup));
        if (m_lastCreated->GetSceneNode() != nullptr) {
            if (tessel::scene::ISceneNode* mapRoot = TycoonMapManager::GetInstance()->GetMapRootNode()) {
                mapRoot->addChild(m_lastCreated->GetSceneNode());
            }
        }
        m_vehicles.push_back(m_lastCreated);
    }
    ResetOnPath();
}

void TrackNPCFleet::ResetOnPath()
{
    RacePath* path = UsableFirstPath();
    if (path == nullptr) {
        m_placed = false;
        for (TrackNPCCar* vehicle : m_vehicles) {
            tracknpcfleet::SetShown(vehicle, false);
        }
        return;
    }
    // Set before the loop, because StepVehicle clears it when it cannot find a car's path; setting
    // it afterwards would hide that from Update.
    m_placed = true;
    for (TrackNPCCar* vehicle : m_vehicles) {
        vehicle->StopGroundEffects();
        vehicle->StopAllEffects();
        // UsableFirstPath promises at least two waypoints, so this never divides by zero.
        const int32_t k = GameRandom::Next() % path->GetCount();
        if (vehicle->IsInTrackAnimation()) {
            vehicle->EndTrackAnimation(k);
        } else {
            vehicle->SetWaypointIndex(k);
        }
        vehicle->SetPathId(path->GetId());
        vehicle->SetLaneOffset(0.0f);

        // Read back from the car, so that the placing follows whatever index the branch above left
        // there.
        const int32_t index = vehicle->GetWaypointIndex();
        const tessel::core::vector3df position = path->GetPointAtDistance(0.0f, index, 0.0f, vehicle->GetLaneSeed());
        const tessel::core::vector3df direction = path->GetDirection(index);
        tessel::core::quaternion rotation;
        // Turns the model's forward axis, +Z, onto the direction of the path.
        rotation.rotationFromTo(tessel::core::vector3df(0.0f, 0.0f, 1.0f), direction);
        // The simulated state is set apart from the model, so a car without a model is placed just
        // the same.
        vehicle->SetSimPosition(position);
        vehicle->SetFrame(direction);
        if (tessel::scene::ISceneNode* model = vehicle->GetSceneNode()) {
            model->setPosition(position);
            model->setRotation(rotation);
            model->setScale(tessel::core::vector3df(tracknpcfleet::kModelScale));
        }

        const float speed = vehicle->GetSpeed();
        // At an effective speed of 10, a step of 1 ms covers 10 * 0.001 = 0.01 units: the car
        // hardly moves, while the step fills in its look-ahead and path position. The speed it had
        // is put back afterwards.
        vehicle->SetSpeed(tracknpcfleet::kPlacingSpeed);
        StepVehicle(*vehicle, 1.0f);
        vehicle->SetSpeed(speed);
    }
}

// Ends running stunts at a random waypoint and hides both groups; the other cars keep their
// positions. Without a usable path a stunt is left running, since there is no waypoint to end it
// at. The next Update with a path shows m_vehicles again, while m_others wait for ShowAll.
void TrackNPCFleet::PlaceOnPath()
{
    RacePath* path = UsableFirstPath();
    for (TrackNPCCar* vehicle : m_vehicles) {
        if (path != nullptr && vehicle->IsInTrackAnimation()) {
            vehicle->EndTrackAnimation(GameRandom::Next() % path->GetCount());
        }
        tracknpcfleet::SetShown(vehicle, false);
    }
    for (TrackNPCCar* vehicle : m_others) {
        tracknpcfleet::SetShown(vehicle, false);
    }
}

void TrackNPCFleet::ShowAll()
{
    // Without a path to drive on they stay hidden.
    const bool shown = UsableFirstPath() != nullptr;
    for (TrackNPCCar* vehicle : m_vehicles) {
        tracknpcfleet::SetShown(vehicle, shown);
    }
    for (TrackNPCCar* vehicle : m_others) {
        tracknpcfleet::SetShown(vehicle, shown);
    }
}

void TrackNPCFleet::Update(float milliseconds)
{
    if (m_vehicles.empty()) {
        return;
    }
    if (UsableFirstPath() == nullptr) {
        // Makes the first update that finds a path again place the cars anew, instead of driving
        // on from indices of the old one.
        m_placed = false;
        for (TrackNPCCar* vehicle : m_vehicles) {
            tracknpcfleet::SetShown(vehicle, false);
        }
        return;
    }
    // A track that gained its path since the vehicles were made.
    if (!m_placed) {
        ResetOnPath();
    }
    for (TrackNPCCar* vehicle : m_vehicles) {
        // A scale of 0.5 grows to 0.5 + 16 * 0.0001 = 0.5016 in a frame of 16 ms.
        if (vehicle->GetLookAheadScale() < 1.0f) {
            vehicle->SetLookAheadScale(
                std::min(vehicle->GetLookAheadScale() + milliseconds * tracknpcfleet::kLookAheadRecovery, 1.0f));
        }
        float left = milliseconds;
        // A frame of two and a half times kMaxStep runs two full steps and a half one. A frame of
        // zero length runs none.
        while (left > 0.0f) {
            const float step = std::min(left, kMaxStep);
            StepVehicle(*vehicle, step);
            left -= step;
        }
        tracknpcfleet::SetShown(vehicle, true);
    }
}

// Advances one car by one step. Decision, sound, effects and race time come first in every step;
// after that the car is either carried by a stunt or driven along its path, so the stunt branch
// returns before any steering.
void TrackNPCFleet::StepVehicle(TrackNPCCar& vehicle, float milliseconds)
{
    const float seconds = milliseconds * 0.001f;
    const bool accelerate = vehicle.DecideNitroAndAccelerate();
    vehicle.UpdateVehicleSound(milliseconds, tracknpcfleet::ListenerPosition());
    vehicle.UpdateEffects(milliseconds);
    if (vehicle.IsRaceTimerRunning()) {
        vehicle.AddRaceTime(seconds);
    }

    DataManager* data = DataManager::GetInstance();
    RacePath* path = data->GetRacePath(vehicle.GetPathId());
    if (path == nullptr || path->GetCount() < 2) {
        // Its path went with a rebuilt track; the next placing fixes it.
        m_placed = false;
        return;
    }

    if (vehicle.IsInTrackAnimation()) {
        QuickTimeEvent* event = vehicle.GetQuickTimeEvent();
        if (vehicle.IsTrackAnimationDone(path->GetPiece(vehicle.GetWaypointIndex()))) {
            // The car leaves the stunt at the next piece boundary, and steering starts again with
            // the following step.
            vehicle.EndTrackAnimation(path->GetNextPieceBoundary(vehicle));
            return;
        }
        // Without an event the animation plays on and the speed stays as it is.
        if (event == nullptr) {
            return;
        }
        event->Update(milliseconds);
        const float length = vehicle.GetTrackAnimationLength();
        // The share of the stunt already played: a length of 4 with 3 remaining gives 0.25. A
        // length of 0 counts as finished, and the cap holds the share at 1 if the remaining time
        // falls below 0.
        const float r = length > 0.0f ? std::min(1.0f - vehicle.GetTrackAnimationRemaining() / length, 1.0f) : 1.0f;
        const float entry = event->GetEntrySpeed();
        float speed = 0.0f;
        if (event->IsCompleted()) {
            const uint8_t* piece = vehicle.GetCurrentPiece();
            const int32_t boost = piece != nullptr ? DataManager::GetTemplateBoost(piece) : 0;
            // The boost comes in gradually: an entry speed of 1000 and a boost of 400 give 1100 at
            // a quarter of the stunt and 1400 at its end.
            speed = static_cast<float>(boost) * r + entry;
        } else {
            // The option is the share of the entry speed left at the end: with 0.6, a car entering
            // at 1000 slows evenly to 600.
            speed = entry - entry * (1.0f - GameOptions::GetFloat("QTE_Fail_Slowdown")) * r;
        }
        vehicle.SetSpeed(speed);
        // At a speed of 900 both animations play at half rate. The car's own set gets the same
        // rate, so that it keeps pace with the stunt.
        const float playback = speed / tracknpcfleet::kAnimationSpeedUnit;
        tracknpcfleet::SetPlaybackSpeed(vehicle.GetTrackAnimator().GetController(), playback);
        if (const AnimationSetPtr& own = vehicle.GetAnimationSet()) {
            tracknpcfleet::SetPlaybackSpeed(own->getTimelineController(), playback);
        }
        return;
    }

    // The profile's switch that hides the speed guide also keeps the track
    // vehicles on the throttle.
    bool accelerated = false;
    // Running nitro holds the throttle open even where the risk ahead calls for lifting off.
    if (accelerate || UserData::GetInstance()->IsSpeedGuideHidden() || vehicle.IsNitroRunning()) {
        vehicle.Accelerate(milliseconds);
        accelerated = true;
    }
    // The first argument is the distance of this step: 1800 units per second over 16 ms make 28.8.
    const RaceTarget target = path->GetSteeringTarget(vehicle.GetEffectiveSpeed() * seconds, vehicle.GetWaypointIndex(),
                                                      vehicle.GetLaneOffset(), vehicle.GetLaneSeed(), vehicle);
    // The car is not moved in this step: only its index and offset are stored, and the rest of the
    // target is dropped.
    if (target.qteHandled) {
        vehicle.SetWaypointIndex(target.waypointIndex);
        vehicle.SetLaneOffset(1.0f);
        return;
    }

    CarStepInputs inputs;
    const QuickTimeEvent* event = vehicle.GetQuickTimeEvent();
    // During an event the car heads for the middle of the road.
    inputs.pathPoint = event != nullptr && event->IsActive() ? (target.edgeA + target.edgeB) * 0.5f : target.linePoint;
    inputs.pathTangent = target.lineDirection;
    inputs.frameForward = target.aimDirection;
    inputs.side = target.side;
    inputs.up = target.normal;
    inputs.stepTime = milliseconds;
    inputs.eventTime = milliseconds;
    // The car moves on this step's target first; index, fraction and path are stored afterwards,
    // as the starting point of the next step.
    vehicle.Update(inputs);

    vehicle.SetLookAhead(target.farVector, target.lookAheadIndex, target.lookAheadFraction);
    vehicle.SetWaypointIndex(target.waypointIndex);
    // The lane offset carries the target's fraction, which goes back into GetSteeringTarget along
    // with the index. The two belong together and have to be stored in the same step.
    vehicle.SetLaneOffset(target.fraction);
    vehicle.SetPathId(target.pathId);
    // Looked up again by the id just stored, because the target may have led the car onto a path
    // other than `path`.
    if (RacePath* now = data->GetRacePath(vehicle.GetPathId())) {
        now->TestRoadEdges(vehicle, target.side, seconds);
    }
    if (target.switchedPath) {
        vehicle.RedrawLaneSeed();
    }
    // Acceleration acts before the target is computed, slowing down only after the move, so a
    // lifted throttle shows in the next step's distance.
    if (!accelerated) {
        vehicle.Decelerate(milliseconds, false);
    }
}

void TrackNPCFleet::DeleteAll()
{
    for (TrackNPCCar* vehicle : m_vehicles) {
        if (tessel::scene::ISceneNode* model = vehicle->GetSceneNode()) {
            // Taken out of the scene first, since Create hung the model under the map's root,
            // which would otherwise go on holding it.
            model->remove();
        }
        delete vehicle;
    }
    m_vehicles.clear();
    // It points at one of the cars just deleted.
    m_lastCreated = nullptr;
    m_placed = false;
}

void TrackNPCFleet::PauseSounds()
{
    for (TrackNPCCar* vehicle : m_vehicles) {
        // The tire sound is stopped, not paused: ResumeSounds brings back the vehicle sound alone.
        vehicle->StopTireScrubSound(false);
        vehicle->PauseVehicleSound(true);
    }
    for (TrackNPCCar* vehicle : m_others) {
        vehicle->StopTireScrubSound(false);
        vehicle->PauseVehicleSound(true);
    }
}

void TrackNPCFleet::ResumeSounds()
{
    for (TrackNPCCar* vehicle : m_vehicles) {
        vehicle->ResumeVehicleSound();
    }
    for (TrackNPCCar* vehicle : m_others) {
        vehicle->ResumeVehicleSound();
    }
}
