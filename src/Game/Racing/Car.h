#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "Game/Actors/Actor.h"
#include "Game/Racing/CarEffects.h"
#include "Game/Racing/GameVehicleSound.h"
#include "Game/Racing/TrackAnimator.h"
#include "aulo/engine/EmitterHandle.h"
#include "tessel/core/quaternion.h"
#include "tessel/core/vector3d.h"

class GameVehicleSound;
class QuickTimeEvent;
class SuperGuide;
class TouchTracker;
struct TouchGesture;
class TrackItem;
namespace tessel::scene {
class ISceneNode;
}

// What a car's speed guide reads of the race path in every step: the path's
// tables, where the car is, and how far ahead the guide looks.
struct SpeedGuideInputs {
    const tessel::core::vector3df* waypoints = nullptr;
    const tessel::core::vector3df* directions = nullptr;
    const tessel::core::vector3df* edgeA = nullptr;
    const tessel::core::vector3df* edgeB = nullptr;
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

// What a car is built from.
struct CarSetup {
    // The car's model, already built from its file (none for a car that is
    // only simulated).
    boost::intrusive_ptr<tessel::scene::ISceneNode> model;
    // The car or character name.
    std::string name;
    // Not used.
    tessel::scene::ISceneNode* parent = nullptr;
    // The model's forward axis (the player's car (0, 0, 1)).
    tessel::core::vector3df forwardAxis{0.0f, 0.0f, 1.0f};
    uint16_t pathId = 0;
    int32_t waypointIndex = 0;
    float laneOffset = 0.0f;
};

// One simulation sub-step of a car.
struct CarStepInputs {
    // The car's lane on the path at the car, and the path's direction there.
    tessel::core::vector3df pathPoint;
    tessel::core::vector3df pathTangent;
    // The path frame: forward (the tangent, or a piece's own forward), side
    // and up, unit vectors.
    tessel::core::vector3df frameForward;
    tessel::core::vector3df side;
    tessel::core::vector3df up;
    // Milliseconds.
    float stepTime = 0.0f;
    float eventTime = 0.0f;
};

// The race car: the player's car, and the base of the computer-driven ones.
// It keeps its simulated position apart from its scene node, and its place
// on a race path as a path id, a waypoint index and a fraction of the
// segment after it; the path moves that place, counts its laps and keeps it
// on the road. Its tunables are game options read by name at every use.
class Car : public Actor {
public:
    // The nitro state the race HUD shows.
    enum NitroHud : int32_t { kNitroReady = 0, kNitroFull = 1, kNitroCoolDown = 2, kNitroRefused = 3 };
    // What happened to the car for the combo steps.
    enum RaceEvent : int32_t {
        kEventNone = 0,
        kEventStuntSucceeded = 2,
        kEventStuntFailed = 3,
        kEventWallHit = 4,
        kEventFastCorner = 5
    };
    // The steering keys held: one side, the other side, none.
    enum SteeringKey : int32_t { kSteerOneSide = 0, kSteerOtherSide = 1, kSteerNone = 2 };

    explicit Car(CarSetup setup);
    // A car without a model on path `pathId` at (waypointIndex, laneOffset).
    Car(uint16_t pathId, int32_t waypointIndex, float laneOffset);
    ~Car() override;

    // The race-start state again, keeping the place on the path and the
    // stats.
    void Reset();

    // The simulated position, not the node's.
    tessel::core::vector3df getPosition() const override { return m_position; }
    // The node named "Root" under the body-centre node, in the world.
    tessel::core::vector3df getAbsolutePosition() const override;
    // Both the position and the target point.
    void SetSimPosition(const tessel::core::vector3df& position);
    const tessel::core::vector3df& GetTargetPoint() const { return m_targetPoint; }
    const tessel::core::vector3df& GetHeading() const { return m_heading; }
    void SetHeading(const tessel::core::vector3df& heading) { m_heading = heading; }
    // The heading, up (0, 1, 0) and the side heading x up.
    void SetFrame(const tessel::core::vector3df& heading);
    const tessel::core::vector3df& GetForward() const { return m_forward; }
    const tessel::core::vector3df& GetUp() const { return m_up; }
    const tessel::core::vector3df& GetAimDirection() const { return m_aimDirection; }
    const tessel::core::vector3df& GetTurnAxisSide() const { return m_turnAxisSide; }
    const tessel::core::vector3df& GetPreviousPosition() const { return m_previousPosition; }
    const tessel::core::quaternion& GetBaseRotation() const { return m_baseRotation; }
    // Degrees.
    float GetSteeringAngle() const { return m_steeringAngle; }
    float GetWheelSpinAngle() const { return m_wheelSpinAngle; }

    // Speeds in units per second.
    float GetSpeed() const { return m_speed; }
    void SetSpeed(float speed) { m_speed = speed; }
    // The speed plus the quick-time boost while that runs.
    float GetEffectiveSpeed() const;
    float GetMaxSpeed() const { return m_maxSpeed; }
    void SetMaxSpeed(float speed) { m_maxSpeed = speed; }
    float GetAcceleration() const { return m_acceleration; }
    float GetDeceleration() const { return m_deceleration; }
    float GetTurnRadius() const { return m_turnRadius; }
    float GetMagnetization() const { return m_magnetization; }
    float GetSpeedFloor() const { return m_speedFloor; }
    void SetSpeedFloor(float speed) { m_speedFloor = speed; }
    float GetTurnFactor() const { return m_turnFactor; }
    void SetTurnFactor(float factor) { m_turnFactor = factor; }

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
    // Written by the race state from the steering result each sub-step.
    void SetLookAhead(const tessel::core::vector3df& offset, int32_t waypoint, float fraction);
    const tessel::core::vector3df& GetLookAheadOffset() const { return m_lookAheadOffset; }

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
    float GetRaceTime() const { return m_raceTime; }
    bool IsOnTrack() const { return m_onTrack; }
    void SetOnTrack(bool onTrack) { m_onTrack = onTrack; }
    bool IsLapCrossingArmed() const { return m_lapCrossingArmed; }
    void SetLapCrossingArmed(bool armed) { m_lapCrossingArmed = armed; }
    // The share of the race driven, for the race bar: at most 1.
    float GetRaceProgress(int32_t laps) const;
    void StartRaceTimer() { m_raceTimerRunning = true; }
    void StopRaceTimer() { m_raceTimerRunning = false; }
    bool IsRaceTimerRunning() const { return m_raceTimerRunning; }
    // Adds a sub-step (seconds) to the lap and race times.
    void AddRaceTime(float seconds);
    void ClearRaceTime();

    // The road-edge test's flags and clock.
    bool IsInCollision() const { return m_inCollision; }
    void SetInCollision(bool inCollision) { m_inCollision = inCollision; }
    bool IsCrashed() const { return m_crashed; }
    void SetCrashed(bool crashed) { m_crashed = crashed; }
    bool IsOnWideRoad() const { return m_wideRoad; }
    void SetOnWideRoad(bool wideRoad) { m_wideRoad = wideRoad; }
    float GetTimeSinceWallContact() const { return m_timeSinceWallContact; }
    void SetTimeSinceWallContact(float seconds) { m_timeSinceWallContact = seconds; }
    int32_t GetRaceEvent() const { return m_raceEvent; }
    void SetRaceEvent(int32_t event);
    int32_t GetStraightState() const { return m_straightState; }
    void SetStraightState(int32_t state) { m_straightState = state; }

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
    int32_t GetSteeringKey() const { return m_steeringKey; }
    void SetSteeringKey(int32_t key) { m_steeringKey = key; }
    float GetTouchProximity() const { return m_touchProximity; }
    bool IsAccelerating() const { return m_accelerating; }
    float GetAccelerationStartSpeed() const { return m_accelerationStartSpeed; }

    // Handling: one sub-step, and the race state's choice for it.
    virtual void Update(const CarStepInputs& inputs);
    void Accelerate(float milliseconds);
    void Decelerate(float milliseconds, bool keepAccelerating);
    // Reads the handling tunables (every sub-step).
    void LoadTunables();
    tessel::core::vector3df UpdateMotion(const tessel::core::vector3df& pathPoint,
                                         const tessel::core::vector3df& pathTangent,
                                         const tessel::core::vector3df& side, const tessel::core::vector3df& up,
                                         float milliseconds);
    void UpdateOrientation(const tessel::core::vector3df& frameForward, const tessel::core::vector3df& side,
                           float milliseconds);
    void UpdateTires(const tessel::core::vector3df& frameForward, const tessel::core::vector3df& pathTangent,
                     float milliseconds);
    void SetQteSlowdown(float time);
    // The player's control: touch and keys; answers through the outputs
    // whether the car accelerates.
    virtual void HandleInput(bool& touched, bool& justTouched, const tessel::core::vector3df& touchPoint,
                             TouchGesture& gesture, TouchTracker* tracker);

    // A wall was hit on edge B's side (`rightSide`) or edge A's, along
    // `wallDirection`, in a step of `amount` seconds.
    virtual void OnWallHit(bool rightSide, const tessel::core::vector3df& wallDirection, float amount);

    // Nitro, fuel and boosts.
    void UseNitro();
    bool StopNitro(bool force);
    bool IsNitroRunning() const;
    bool IsNitroActive() const { return m_nitroActive; }
    bool HasNitroEnded() const { return m_nitroEnded; }
    void RefillFuel();
    // The nitro lesson holds the race while it waits for a boost, so the
    // car's timers stand still: a cool-down, a wall's delay or an empty tank
    // left from before would refuse the boost for good and lock the lesson.
    // Ready now: cooled down, clear of the wall, the tank full.
    void ReadyNitro();
    void StartBoost(float extraSpeed, float milliseconds);
    void Start321GoBoost();
    void StartQteBoost();
    // The flames of the start and quick-time boosts go out.
    void StopBoostEffects();
    void BurnFuel(float milliseconds);
    void ShowNitroBarEffects(bool visible);
    float GetFuel() const { return m_fuel; }
    void SetFuel(float fuel) { m_fuel = fuel; }
    float GetMaxFuel() const { return m_maxFuel; }
    int32_t GetNitroHudState() const { return m_nitroHudState; }
    void SetNitroHudState(int32_t state) { m_nitroHudState = state; }
    bool IsNitroHudDirty() const { return m_nitroHudDirty; }
    void SetNitroHudDirty(bool dirty) { m_nitroHudDirty = dirty; }
    float GetNitroElapsedTime() const { return m_nitroElapsedTime; }
    float GetNitroMinimumTime() const { return m_nitroMinimumTime; }
    float GetTimeSinceNitroEnded() const { return m_timeSinceNitroEnded; }
    bool IsStartBoostActive() const { return m_startBoostActive; }
    float GetStartBoostTimeLeft() const { return m_startBoostTimeLeft; }
    bool IsQteBoostActive() const { return m_qteBoostActive; }
    void SetQteBoostActive(bool active) { m_qteBoostActive = active; }
    float GetQteBoostSpeed() const { return m_qteBoostSpeed; }
    // The boost a stunt gives: speed, decay per second and hold seconds.
    void SetQteBoost(float speed, float decay, float holdSeconds);
    float GetQteBoostDecay() const { return m_qteBoostDecay; }
    float GetQteBoostHoldTime() const { return m_qteBoostHoldTime; }

    // Stats: the player's car record, or a character's.
    virtual void ApplyProfileStats();
    void ApplyCharacterStats();

    // Clips of the car's animation set: the character's reactions.
    void PlayAnimation(const std::string& name, bool loop);
    const std::string& GetCurrentAnimation() const { return m_currentAnimation; }
    // True during a track animation, and while any clip but the idle loops
    // has not reached its end.
    bool IsActionAnimationPlaying();
    // Construction: the animation set of the model file, and the track
    // animator hung under the map's root node.
    void LoadAnimations(const std::string& modelName);
    void CreateTrackAnimator();
    const AnimationSetPtr& GetAnimationSet() const { return m_animationSet; }
    TrackAnimator& GetTrackAnimator() { return m_trackAnimator; }

    // Track animations: a stunt piece's clip carries the car from the
    // piece's first waypoint; the race ends it at the next piece boundary.
    void StartTrackAnimation(TrackItem* piece, const tessel::core::vector3df& position,
                             const tessel::core::quaternion& rotation, const std::string& clip, int32_t stuntOutcome,
                             int32_t boostAmount);
    bool IsInTrackAnimation() const { return m_inTrackAnimation; }
    // True outside a track animation; `piece` is the piece under the car.
    bool IsTrackAnimationDone(TrackItem* piece = nullptr);
    void EndTrackAnimation(int32_t waypoint);
    // Milliseconds of the track animation's clip.
    float GetTrackAnimationRemaining() const;
    float GetTrackAnimationLength() const;
    // The window of the clip in which the race rewards the stunt.
    bool IsInStuntWindow() const;
    void StopTrackAnimator();
    void PlaySadOnFailedStunt();
    int32_t GetStuntOutcome() const { return m_stuntOutcome; }

    // Effects: tire dust, skid streaks, sparks and flames, built with the
    // car and driven every step.
    void CreateEffects();
    void UpdateEffects(float milliseconds);
    void StopGroundEffects();
    void StopAllEffects();

    // Sounds: the engine sound of the vehicle-sound plug-in (made when the
    // countdown starts), the tire-scrub loop while drifting, and one-shot
    // events at the car.
    void InitVehicleSound();
    void UpdateVehicleSound(float milliseconds, const tessel::core::vector3df& listener);
    void ReleaseVehicleSound();
    void PauseVehicleSound(bool onlyIfPlaying);
    void ResumeVehicleSound();
    virtual void StartTireScrubSound();
    void StopTireScrubSound(bool fade);
    bool IsTireScrubPlaying() const;
    void PlaySound3D(const char* eventName);
    // The gain of the car's one-shot and scrub sounds.
    virtual float GetSoundVolume() const;
    GameVehicleSound* GetVehicleSound() const { return m_engineSound.get(); }
    const VehicleEngineInputs& GetEngineInputs() const { return m_engineInputs; }

    // The speed guide's feed: the player's car shows it, the others keep it
    // hidden.
    virtual void UpdateSpeedGuide(const SpeedGuideInputs& inputs);
    void UpdateGuideHidden(const SpeedGuideInputs& inputs);
    SuperGuide* GetGuide() const { return m_guide.get(); }
    QuickTimeEvent* GetQuickTimeEvent() const { return m_quickTimeEvent.get(); }
    CarEffects& GetCarEffects() { return m_effects; }
    const std::string& GetCharacterName() const { return m_characterName; }
    void SetCharacterName(const std::string& name) { m_characterName = name; }

    // The tire nodes, in the order the tires are turned.
    static constexpr const char* kTireNodes[4] = {"TIRE_FL", "TIRE_FR", "TIRE_BL", "TIRE_BR"};

    // Tests put a car into states only a race reaches (tunables, timers).
    friend struct CarTestAccess;

protected:
    virtual std::unique_ptr<QuickTimeEvent> CreateQuickTimeEvent();
    // What a computer-driven car's construction adds, once its own part
    // runs: its own quick-time event in place of the plain one, stunts that
    // never slow the game, the character named by the model name, and that
    // character's stats.
    void BecomeComputerDriven();
    // The guide's risk of the road ahead, after nitro was ended on a bend or
    // used on a straight (a computer driver's decision).
    float DecideNitroByGuide();
    // The model's nodes the car needs; a missing one is reported once and
    // the steps that need it skip it.
    tessel::scene::ISceneNode* FindModelNode(const char* name);

private:
    friend struct CarCoreTestAccess;

    void Construct(CarSetup setup);
    void SetRaceStartState();
    // False, reported once, while the maximum speed cannot scale a speed.
    bool HasMaxSpeed();
    void SetSizes();
    AnimationSetPtr LoadTrackAnimation(TrackItem* piece, const std::string& clip);

    bool m_inCollision = false;
    bool m_shortAim = false;
    bool m_wideRoad = false;
    bool m_crashed = false;
    bool m_accelerating = false;
    int32_t m_nitroHudState = kNitroCoolDown;
    bool m_nitroEnded = false;
    float m_timeSinceWallContact = 1.0f;
    bool m_lapCrossingArmed = true;
    int32_t m_raceEvent = kEventNone;
    int32_t m_straightState = 0;
    int32_t m_driftLookAhead = 0;
    float m_lookAheadTime = 251.0f;
    bool m_nitroActive = false;
    bool m_qteBoostActive = false;
    bool m_startBoostActive = false;
    bool m_nitroHudDirty = true;
    float m_startBoostTimeLeft = 0.0f;
    float m_nitroBoostAmount = 0.0f;
    float m_maxFuel = 0.0f;
    float m_fuel = 0.0f;
    float m_fuelBurnRate = 0.0f;
    float m_nitroTargetSpeed = 0.0f;
    float m_nitroMinimumTime = 0.0f;
    float m_nitroElapsedTime = 100000.0f;
    float m_nitroCooldownTime = 0.0f;
    float m_timeSinceNitroEnded = 0.0f;
    float m_fuelRefillAmount = 0.0f;
    float m_qteBoostSpeed = 0.0f;
    float m_qteBoostDecay = 0.0f;
    float m_qteSlowdownRate = 0.0f;
    float m_qteBoostHoldTime = 0.0f;
    float m_lookAheadScale = 1.0f;
    float m_touchProximity = 0.0f;
    int32_t m_steeringKey = kSteerNone;
    float m_turnFactor = 1.0f;
    boost::intrusive_ptr<SuperGuide> m_guide;
    int32_t m_waypointIndex = 0;
    float m_speed = 0.0f;
    std::unique_ptr<QuickTimeEvent> m_quickTimeEvent;
    TrackAnimator m_trackAnimator;
    tessel::core::vector3df m_position;
    float m_magnetization = 0.0f;
    float m_turnRadius = 1.0f;
    float m_deceleration = 0.0f;
    float m_acceleration = 0.0f;
    int32_t m_slideDeceleration = 0;
    int32_t m_crashDeceleration = 0;
    float m_crashThreshold = 0.0f;
    float m_minimumCollisionSpeed = 0.0f;
    float m_collisionDelay = 1.0f;
    float m_crashSpeed = 0.0f;
    float m_maxSpeed = 0.0f;
    tessel::core::vector3df m_heading{1.0f, 0.0f, 0.0f};
    tessel::core::vector3df m_forward;
    tessel::core::vector3df m_up{0.0f, 1.0f, 0.0f};
    tessel::core::vector3df m_turnAxisSide;
    tessel::core::vector3df m_targetPoint;
    tessel::core::vector3df m_aimDirection;
    tessel::core::vector3df m_shadowScale{1.0f, 1.0f, 1.0f};
    tessel::core::vector3df m_lookAheadOffset;
    int32_t m_lookAheadWaypoint = 0;
    float m_lookAheadFraction = 0.0f;
    tessel::core::vector3df m_previousPosition;
    uint16_t m_pathId = 0;
    float m_laneOffset = 0.0f;
    tessel::core::quaternion m_baseRotation;
    float m_speedFloor = 0.0f;
    int32_t m_laneSeed = 0;
    float m_width = 105.0f;
    float m_length = 195.0f;
    float m_halfWidth = 52.5f;
    float m_halfLength = 97.5f;
    std::string m_currentAnimation = std::string(1, '\xff');
    std::string m_characterName;
    float m_wheelSpinAngle = 0.0f;
    bool m_effectsDisabled = false;
    bool m_actionClipPlaying = false;
    bool m_inTrackAnimation = false;
    bool m_onTrack = true;
    int32_t m_stuntOutcome = 0;
    CarEffects m_effects;
    tessel::scene::ISceneNode* m_shadowNode = nullptr;
    tessel::scene::ISceneNode* m_bodyCentreNode = nullptr;
    const uint8_t* m_currentPiece = nullptr;
    int32_t m_laps = 0;
    bool m_raceTimerRunning = false;
    float m_accelerationStartSpeed = 0.0f;
    float m_lapTime = 0.0f;
    float m_raceTime = 0.0f;
    float m_lastLapTime = 0.0f;
    float m_steeringAngle = 0.0f;
    // Names of model nodes already reported missing.
    std::string m_reportedMissing;
    bool m_reportedNoMaxSpeed = false;
    AnimationSetPtr m_animationSet;
    // The nodes of the current track animation.
    tessel::scene::ISceneNode* m_trackShadowNode = nullptr;
    tessel::scene::ISceneNode* m_trackRootNode = nullptr;
    tessel::scene::ISceneNode* m_trackAnimRootNode = nullptr;
    tessel::scene::ISceneNode* m_trackBodyNode = nullptr;
    tessel::scene::ISceneNode* m_shadowChild = nullptr;
    // Stunt animation files and clips already reported missing, each
    // followed by a line break.
    std::string m_reportedTrackAnimations;

    // ---- Sounds ----
    std::unique_ptr<GameVehicleSound> m_engineSound;
    VehicleEngineInputs m_engineInputs;
    aulo::EmitterHandle m_tireScrub;
    // Milliseconds the scrub plays at least.
    float m_tireScrubMinTimeLeft = 0.0f;
    bool m_tireScrubStopRequested = false;
    // The scrub was stopped with a fade and is fading out.
    bool m_tireScrubFading = false;

    // ---- Effects ----
};

// The character name of a model name: what lies between "char_" and the
// next "_" (or the end).
std::string CharacterNameOfModel(const std::string& modelName);
