// The race state: its lifecycle and its frame.
#include "Game/States/GS_RaceState.h"

#include <algorithm>
#include <cmath>

#include "Game/Actors/AnimatedObject.h"
#include "Game/Device/DeviceProfile.h"
#include "Game/Flash/DialogVehicleManager.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Racing/Car.h"
#include "Game/Racing/PickUpManager.h"
#include "Game/Racing/QuickTimeEvent.h"
#include "Game/Racing/RacePath.h"
#include "Game/Racing/TrackNPCFleet.h"
#include "Game/States/GS_LoadingSystem.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameOptions/GameOptions.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "aulo/engine/AuloEngine.h"
#include "swfcore/display/Character.h"
#include "swfcore/script/RenderFX.h"
#include "tessel/collada/CColladaSkinnedMeshSceneNode.h"
#include "tessel/os/Timer.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CLightSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/event/EventManager.h"
#include "zkf/input/InputManager.h"

namespace raceState {

using tessel::core::vector3df;

// The state takes the framework's events at the game's own priority.
constexpr int kEventPriority = 200;
constexpr float kMotionSensorInterval = 0.1f;
// The race light: far above the track so that it lights every piece alike.
const vector3df kRaceLightPosition(25000.0f, 5000.0f, 30000.0f);
// The light sits about 39,400 units from the origin (the root of 25000² + 5000² + 30000²), so this
// radius reaches well past it to the far side of the map.
constexpr float kRaceLightRadius = 100000.0f;
// A crowd member cheers when the player's car comes this close.
constexpr float kCrowdCheerDistance = 750.0f;
// Slow motion eases in five times faster than it eases out.
constexpr float kSlowMotionInRate = 0.005f;
// Both rates are multiplied by the frame's dt. With a dt of 16 the scale drops by 0.08 a frame on
// the way in and climbs by 0.016 on the way out.
constexpr float kSlowMotionOutRate = 0.001f;
// The time scale never reaches 0: a scaled frame of 0 would step nothing and
// hold the race still.
constexpr float kMinTimeScale = 0.01f;
// The tutorial step that teaches the first quick-time event slows the game
// down five times further.
constexpr int32_t kTutorialSlowMotionStep = 11;
constexpr float kTutorialSlowMotionDivisor = 5.0f;
// The shake radius while the screen flashes red after a wall hit.
constexpr float kShakeRadius = 35.0f;
// The quick-time flash fades out over its first 300 ms.
constexpr float kFlashFadeTime = 300.0f;
// About 1/300, the inverse of kFlashFadeTime, so that the remaining fade time turns into an amount
// between 1 and 0. Change the two together.
constexpr float kFlashFadeScale = 0.003333f;

// Step 0 and steps above 58 count as no tutorial. Resume() hides the back button while this holds.
bool IsTutorialRunning(int32_t step)
{
    return step != 0 && step <= 58;
}

int32_t TutorialStep()
{
    return TutorialManager::GetInstance()->GetStep();
}

// The crowd member's animation player plays `clip`, looping.
void SetCrowdClip(DataManager::CrowdRecord& record, const char* clip)
{
    AnimatedObject* object = record.object;
    if (object == nullptr) {
        return;
    }
    // The first clip with the name wins. If the object has no such clip, whatever it is playing
    // goes on.
    for (int i = 0; i < object->GetAnimationCount(); ++i) {
        if (object->GetAnimationName(i) == clip) {
            object->SelectAnimation(i, true);
            return;
        }
    }
}

// Outlines and construction displays are switched as a pair: off in Create() and Resume(), on
// again in Release(). A new way out of the race has to switch them back on too.
void SetTownOutlines(bool on)
{
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    objects->setAllObjectsOutline(on);
    objects->setAllConstructionVisible(on);
}

// Looks the shader parameter up by name at each call and returns whether the value was set. The &&
// keeps INVALID_ID from reaching setParameterConverted() when the shader has no such parameter.
bool SetMaterialFloat(tessel::video::CMaterial* material, const char* name, float value)
{
    if (material == nullptr || material->getMaterialRenderer() == nullptr) {
        return false;
    }
    const tessel::u16 id = material->getMaterialRenderer()->getParameterID(name);
    return id != tessel::video::CMaterialRenderer::INVALID_ID && material->setParameterConverted(id, 0, value);
}

// The same lookup and result as SetMaterialFloat(), for a parameter of three components.
bool SetMaterialVector(tessel::video::CMaterial* material, const char* name, const vector3df& value)
{
    if (material == nullptr || material->getMaterialRenderer() == nullptr) {
        return false;
    }
    const tessel::u16 id = material->getMaterialRenderer()->getParameterID(name);
    return id != tessel::video::CMaterialRenderer::INVALID_ID && material->setParameterConverted(id, 0, value);
}

}  // namespace raceState

GS_RaceState::GS_RaceState() = default;

GS_RaceState::~GS_RaceState() = default;

bool GS_RaceState::IsType(int stateType)
{
    return stateType == kTypeId;
}

// Builds the race in a fixed order: UI and listeners, then light, paths and car through
// SetupRace(), then the camera that follows that car, the screen effects and the results portrait.
// The later steps use what the earlier ones made. Returns 1 whatever was found on the way.
int GS_RaceState::Create()
{
    loadUI();
    GS_StateBase::Create();
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        // Removing first keeps the state from being registered twice if it is already listening.
        events->RemoveEventReceiver(this);
        events->AddEventReceiver(this, raceState::kEventPriority);
    }
    if (zkf::InputManager* input = zkf::InputManager::GetInstance()) {
        m_gyroscopeAvailable = input->EnableGyroscope(true, raceState::kMotionSensorInterval);
    }

    Game* game = Game::GetInstance();
    m_sceneManager = game != nullptr ? game->GetSceneManager() : nullptr;
    tessel::video::IVideoDriver* driver = m_sceneManager != nullptr ? m_sceneManager->getVideoDriver() : nullptr;
    if (driver != nullptr) {
        driver->setClearColor(tessel::video::SColor(255, 0, 0, 0));
    }
    m_finished = false;
    // UpdateLaps() compares the car's completed laps with this, so with 1 the first completed lap
    // ends the race.
    m_totalLaps = 1;

    OnSetupRace();
    SetupRace();
    ResetRaceValues();

    // Render() returns at once while this is false, so nothing is drawn until the camera has its
    // car and its first position.
    m_ready = false;
    m_raceCamera.SetFollowedCar(m_playerCar.get());
    m_raceCamera.Apply();
    if (driver != nullptr) {
        driver->endScene();
    }
    tessel::os::Timer::setTime(0);
    m_ready = true;

    // Update() adds to m_raceTime only while the car's race timer runs, so the race clock stands
    // at its value until that timer is started.
    if (m_playerCar) {
        m_playerCar->StopRaceTimer();
    }
    m_lastRaceTime = 0;
    raceState::SetTownOutlines(false);

    // The two screen effects Render() chooses between: motion blur while the nitro burns, the
    // flash while a quick-time event is active.
    m_motionBlur.Init(driver, "MotionBlurMRT", "MotionBlur", "MotionBlur.glsl", "#define _VERTEX\n",
                      "#define _FRAGMENT\n#define WIN32", tessel::video::SColor(255, 255, 255, 255));
    m_qteFlash.Init(driver, "FreeRidePostProcess", "QTE_Effect", "QTE_post.glsl", "#define _VERTEX\n",
                    "#define _FRAGMENT\n", tessel::video::SColor(255, 255, 255, 255));

    m_redFlashTime = 0.0f;
    CreateConfetti();

    DialogVehicleManager* vehicles = DialogVehicleManager::GetInstance();
    vehicles->RenderVehicle(m_raceCamera.GetCameraNode().get(), false);
    // The portrait clip of the results panel is drawn by DialogVehicleManager through a display
    // callback. Without the movie or the clip the race simply goes on without a portrait.
    if (swfcore::RenderFX* movie = FlashManager::GetInstance()->GetMovie("free_ride.swf")) {
        if (swfcore::Character* portraits = movie->findCharacter("mc_results.mc_portraits")) {
            portraits->setDisplayCallback(&DialogVehicleManager::DrawPortrait, nullptr);
        }
    }
    vehicles->ClearDisplay();

    TrackNPCFleet::GetInstance()->PlaceOnPath();
    return 1;
}

// Create() calls this once the scene manager is known. The car is created even when no path is
// usable, because the camera and HUD set up afterwards work with it; only its placing on the track
// is skipped.
void GS_RaceState::SetupRace()
{
    CreateRaceLight();
    const bool pathUsable = EnsureRacePaths();
    CreatePlayerCar();
    if (pathUsable) {
        PlacePlayerCar();
    } else {
        // Nowhere to start: the race leaves on its first frame.
        DataManager::GetInstance()->SetRaceCommand(kCommandQuit);
    }
    // Shows a full bar until StepCar() writes the car's real fuel.
    SetNitroBar(1.0f, 1.0f);
    m_raceCamera.SetupForRace(m_playerCar.get());
    if (m_playerCar) {
        SetNitroState(m_playerCar->GetNitroHudState());
    }
}

void GS_RaceState::CreateRaceLight()
{
    auto light = boost::intrusive_ptr<tessel::scene::CLightSceneNode>(new tessel::scene::CLightSceneNode(
        -1, raceState::kRaceLightPosition, tessel::video::SColorf(1.0f, 0.0f, 0.0f, 1.0f),
        raceState::kRaceLightRadius));
    light->setName("race light");
    tessel::video::CLight* data = light->getLight();
    data->setDiffuseColor(tessel::video::SColorf(1.0f, 1.0f, 1.0f, 1.0f));
    // The light is a point light that casts shadows; the engine light keeps
    // no further switches or ranges.
    data->setType(0);
    data->setCastShadows(true);
    // This reference keeps the light alive even when the map has no root node to hang it on.
    // Release() detaches the light and drops the reference.
    m_raceLight = light;
    if (tessel::scene::ISceneNode* root = TycoonMapManager::GetInstance()->GetMapRootNode()) {
        root->addChild(m_raceLight.get());
    }
}

// The path with the lowest key, or null when there are none. DataManager keeps ownership, so don't
// hold the pointer across BuildRacePaths().
RacePath* GS_RaceState::GetFirstRacePath() const
{
    const auto& paths = DataManager::GetInstance()->GetRacePaths();
    return paths.empty() ? nullptr : paths.begin()->second.get();
}

// Makes sure there is a first path long enough to start on, and returns whether there is.
// kStartWaypoint is an index, so the path needs at least one waypoint more than its value. A path
// that has some waypoints but too few is reported, not built again.
bool GS_RaceState::EnsureRacePaths()
{
    DataManager* data = DataManager::GetInstance();
    RacePath* first = GetFirstRacePath();
    // A failed fit leaves a path without waypoints: build again.
    if (first == nullptr || first->GetCount() == 0) {
        data->BuildRacePaths();
        OnRacePathsBuilt();
        // Fetched again because building can replace the path the old pointer referred to.
        first = GetFirstRacePath();
    }
    const int32_t count = first != nullptr ? first->GetCount() : 0;
    if (count > kStartWaypoint) {
        return true;
    }
    ZKLegacy::Api::debug_out("GS_RaceState: the first race path has %d waypoints, %d are needed to start a race", count,
                             kStartWaypoint + 1);
    return false;
}

// The values that a fresh race and a replay share. The race clock and the countdown are not among
// them: RestartRace() resets those itself.
void GS_RaceState::ResetRaceValues()
{
    if (Game* game = Game::GetInstance()) {
        game->SetTimeScale(1.0f);
        // Drops the flag but keeps the stored value. UpdateSlowMotion() looks at the value only
        // while the flag is up.
        game->SetQTE(false, game->GetQTEValue());
    }
    m_slowMotionSeen = false;
    m_finished = false;
    if (m_rivalCar != nullptr) {
        m_rivalCar->SetLaps(0);
    }
    if (m_playerCar) {
        m_playerCar->SetLaps(0);
    }
    m_confettiPlaying = false;
    PickUpManager::GetInstance()->Clear();
    PickUpManager::GetInstance()->ResetTotal();
}

// Takes the HUD, camera, music and car sound for the race, and starts the counts of experience,
// hits and tricks from 0. Pause() is the counterpart that unbinds the HUD and silences the car.
void GS_RaceState::Resume()
{
    BindHud();
    GS_StateBase::Resume();
    if (m_sceneManager != nullptr) {
        m_sceneManager->setActiveCamera(m_raceCamera.GetCameraNode().get());
    }
    m_finishPending = false;

    FlashManager* flash = FlashManager::GetInstance();
    // During the tutorial only the back button is touched: it is hidden, and the container around
    // it keeps whatever visibility it had.
    if (!raceState::IsTutorialRunning(raceState::TutorialStep())) {
        flash->SetVisible("free_ride.swf", "pause_container", true);
        flash->SetVisible("free_ride.swf", "pause_container.btn_back", true);
    } else {
        flash->SetVisible("free_ride.swf", "pause_container.btn_back", false);
    }
    flash->SetVisible("dialog_bubble.swf", "mc_quest_icons", false);

    if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
        sound->PlayMusic("evt_race_korvale");
    }
    if (m_playerCar) {
        m_playerCar->ResumeVehicleSound();
        // The check keeps an idle animation that is already running from starting over.
        if (m_playerCar->GetCurrentAnimation() != "idle") {
            m_playerCar->PlayAnimation("idle", true);
        }
    }
    raceState::SetTownOutlines(false);
    // Read before this race can improve on it, since FinishRace() overwrites the profile's best
    // time.
    m_bestTimeAtResume = UserData::GetInstance()->GetBestRaceTime();
    m_xpEarned = 0;
    m_hits = 0;
    m_tricks = 0;
    if (m_playerCar) {
        m_playerCar->ApplyProfileStats();
    }
    // Phase 7 is past the countdown: IsFrameHeld() calls Update321Go() only below 7, so at this
    // tutorial step the race starts without one.
    if (raceState::TutorialStep() == 3) {
        m_countdownPhase = 7;
    }
}

// The HUD and the town's objects are dealt with before the check for a car, so they are handled
// even when there is none.
void GS_RaceState::Pause()
{
    UnbindHud();
    TycoonObjectManager::GetInstance()->RefreshAllObjects();
    GS_StateBase::Pause();
    if (!m_playerCar) {
        return;
    }
    m_playerCar->PauseVehicleSound(true);
    m_playerCar->StopTireScrubSound(false);
    m_playerCar->StopTrackAnimator();
    if (QuickTimeEvent* event = m_playerCar->GetQuickTimeEvent()) {
        event->Hide();
    }
}

// Undoes Create(): the town gets its outlines back, the crowd goes idle, and the car, the light
// and the event registration are given up.
void GS_RaceState::Release()
{
    GS_StateBase::Release();
    if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
        sound->StopMusic(4.0f);
    }
    TycoonObjectManager::GetInstance()->RefreshAllObjects();
    ClearConfetti();
    m_ready = false;
    raceState::SetTownOutlines(true);
    for (DataManager::CrowdRecord& record : DataManager::GetInstance()->GetCrowdList()) {
        raceState::SetCrowdClip(record, "idle");
    }
    // The camera holds a plain pointer to the car, so it has to let go before the reset below, or
    // it would be left pointing at a destroyed car.
    if (m_raceCamera.GetFollowedCar() == m_playerCar.get()) {
        m_raceCamera.SetFollowedCar(nullptr);
    }
    m_playerCar.reset();
    if (m_raceLight) {
        // Detach first: dropping our reference alone would leave the light hanging in the map's
        // scene graph after the race.
        m_raceLight->remove();
        m_raceLight = nullptr;
    }
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
    }
    DialogVehicleManager::GetInstance()->ClearDisplay();
    m_dialogVehicleShown = false;
}

// Replays with the same car, light and paths instead of going through Create() again.
// m_lastRaceTime is left alone, so the HUD can still show the time of the race before.
void GS_RaceState::RestartRace()
{
    if (m_playerCar) {
        if (RacePath* path = GetFirstRacePath()) {
            PlaceCarOnPath(0.1f, path, m_playerCar.get());
        }
        // UpdateLaps() takes a disarmed crossing as one that has just happened, so the car must
        // start armed.
        m_playerCar->SetLapCrossingArmed(true);
        m_playerCar->SetOnTrack(true);
        m_playerCar->SetQteBoostActive(false);
        m_playerCar->SetFuel(m_playerCar->GetMaxFuel());
    }
    SetNitroBar(1.0f, 1.0f);
    ResetRaceValues();
    m_raceCamera.SetupForRace(m_playerCar.get());
    if (m_playerCar) {
        m_playerCar->ClearRaceTime();
    }
    // Phase 0 brings the countdown back: IsFrameHeld() runs it again and holds the car through
    // phase 4.
    m_countdownPhase = 0;
    m_raceTime = 0.0f;
    DialogVehicleManager::GetInstance()->ClearDisplay();
    m_dialogVehicleShown = false;
}

// Carries out the command left in DataManager, if there is one, and returns whether it did. On
// true Update() ends its frame at once, since the state may just have been popped or replaced.
bool GS_RaceState::RunRaceCommand()
{
    DataManager* data = DataManager::GetInstance();
    const int32_t command = data->GetRaceCommand();
    if (command <= kCommandNone) {
        return false;
    }
    TutorialManager* tutorial = TutorialManager::GetInstance();
    ZKLegacy::System::gxStateStack* stack = ZKLegacy::System::gxStateStack::GetInstance();
    switch (command) {
    case kCommandQuit:
        HideResults();
        HideAnnouncer();
        // The step moves on before the pop, so the state underneath already finds the new one when
        // it resumes.
        if (tutorial->GetStep() == 56) {
            tutorial->SetStep(32);
        }
        stack->PopState();
        break;
    case kCommandContinue:
        HideResults();
        HideAnnouncer();
        // At this tutorial step the race does not return to the map: the player is given the
        // tutorial car and a loading state for the garage takes the race's place.
        if (tutorial->GetStep() == 16) {
            if (tessel::scene::ISceneNode* root = TycoonMapManager::GetInstance()->GetMapRootNode()) {
                root->setVisible(false);
            }
            UserData::GetInstance()->GiveTutorialCar();
            stack->ChangeState(true, new GS_LoadingSystem(GS_LoadingSystem::kModeGarage), nullptr);
        } else {
            data->SetReturnToMap(true);
            stack->PopState();
        }
        break;
    case kCommandReplay:
        RestartRace();
        break;
    default:
        break;
    }
    // Cleared after it has run; otherwise a replay, for example, would restart the race again on
    // the next frame. Values without a case are cleared here as well.
    data->SetRaceCommand(kCommandNone);
    return true;
}

// Moves the game's time scale towards the quick-time value while the flag is up, and back to 1
// once it is down. dt is the unscaled frame time, so the easing does not slow itself down. With a
// dt of 16 and a target of 0.2, a scale of 1 goes to 0.92, then 0.84, and stops exactly at 0.2.
void GS_RaceState::UpdateSlowMotion(float dt)
{
    Game* game = Game::GetInstance();
    if (game == nullptr) {
        return;
    }
    float scale = game->GetTimeScale();
    if (game->GetQTEFlag()) {
        // Once per slow motion: dividing every frame would drive the target,
        // and then the time scale, to 0.
        if (!m_slowMotionSeen && raceState::TutorialStep() == raceState::kTutorialSlowMotionStep) {
            // The divided value is stored back in Game, so later frames read it as their target:
            // 0.5 becomes 0.1 and stays there for this slow motion.
            game->SetQTE(true, game->GetQTEValue() / raceState::kTutorialSlowMotionDivisor);
        }
        m_slowMotionSeen = true;
        const float target = std::max(game->GetQTEValue(), raceState::kMinTimeScale);
        // A scale already at or below the target is left as it is; slow motion does not speed the
        // game up.
        if (scale > target) {
            scale = std::max(scale - dt * raceState::kSlowMotionInRate, target);
        }
    } else {
        m_slowMotionSeen = false;
        if (scale < 1.0f) {
            scale = std::min(scale + dt * raceState::kSlowMotionOutRate, 1.0f);
        }
    }
    game->SetTimeScale(std::max(scale, raceState::kMinTimeScale));
}

// Runs one frame. Slow motion, HUD, red flash and tutorial take the real dt; the car, race clock,
// pick-ups and scene take dt times the time scale. A held frame still updates the HUD and the
// scene but returns before the car is stepped.
void GS_RaceState::Update(int64_t dt)
{
    GS_StateBase::Update(dt);
    if (RunRaceCommand()) {
        return;
    }
    const float frame = static_cast<float>(dt);
    UpdateSlowMotion(frame);
    if (m_dialogVehicleShown) {
        DialogVehicleManager::GetInstance()->Update(dt);
    }

    Car* car = m_playerCar.get();
    float gauge = 0.0f;
    // A maximum speed of 0 would divide by zero, so the gauge stays at 0 then. At half the maximum
    // speed it shows half of kGaugeScale.
    if (car != nullptr && car->GetMaxSpeed() > 0.0f) {
        gauge = car->GetEffectiveSpeed() / car->GetMaxSpeed() * kGaugeScale;
    }
    // Has to come before the m_finishPending check further down: a finish found here is taken up
    // there in the same frame, or in a later one if this frame is held.
    UpdateLaps(frame);
    UpdateRaceEvents(frame);
    // The counter shows the lap being driven, not the laps completed: 0 completed laps reads as
    // lap 1.
    UpdateLapCounter(car != nullptr ? car->GetLaps() + 1 : 1);
    UpdateSpeedometer(gauge, kGaugeScale);
    UpdateRaceTimer(static_cast<int32_t>(m_raceTime), UserData::GetInstance()->GetBestRaceTime(), m_lastRaceTime);
    UpdateRaceBar();

    // May end a frame slightly below 0; the next frame puts it back to exactly 0.
    if (m_redFlashTime > 0.0f) {
        m_redFlashTime -= frame;
    } else {
        m_redFlashTime = 0.0f;
    }

    Game* game = Game::GetInstance();
    const float timeScale = game != nullptr ? game->GetTimeScale() : 1.0f;
    const float scaled = frame * timeScale;
    if (IsFrameHeld(dt)) {
        if (m_sceneManager != nullptr) {
            m_sceneManager->update(scaled, false);
        }
        return;
    }

    StepFrame(scaled);
    // The clock counts scaled time, so slow motion costs the player nothing: a frame of 16 at
    // scale 0.5 adds 8. It stops as soon as the race is finished.
    if (car != nullptr && car->IsRaceTimerRunning() && !m_finished) {
        m_raceTime += scaled;
    }
    // The finish comes in two stages. Here the race is marked finished and the nitro let go;
    // FinishRace() waits until the car has come to rest and its finishing animation is over.
    if (m_finishPending) {
        m_finished = true;
        m_finishPending = false;
        OnNitroReleased();
        const int32_t step = raceState::TutorialStep();
        if (step == 7 || step == 30) {
            UpdateConfetti();
        }
        OnFinishDetected();
    }
    if (m_finished && car != nullptr && car->GetEffectiveSpeed() == 0.0f && !car->IsActionAnimationPlaying()) {
        FinishRace();
    }
    UpdateCrowd();
    UpdateAudioListener();
    if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
        sound->UpdateDelayedSounds(static_cast<int32_t>(dt));
    }
    PickUpManager* pickUps = PickUpManager::GetInstance();
    const int32_t amount = pickUps->Update(scaled, car);
    pickUps->UpdateGifts();
    if (amount != 0) {
        ShowRewardLabel(amount);
    }
    m_firstFrameDone = true;
    if (m_sceneManager != nullptr) {
        m_sceneManager->update(scaled, false);
    }
}

// Tells Update() to leave the car where it is for this frame, either because the tutorial asks for
// it or because the countdown has not let the car go yet.
bool GS_RaceState::IsFrameHeld(int64_t dt)
{
    const bool touching = (GetTouchTracker().GetFlags() & TouchTracker::kTouched) != 0;
    // The tutorial is not updated until one full frame has run, because m_firstFrameDone is tested
    // first. This call is also what moves the tutorial on, so it must stay ahead of the countdown.
    if (m_firstFrameDone && TutorialManager::GetInstance()->Update(dt, touching)) {
        StopPlayerSounds();
        return true;
    }
    if (m_countdownPhase < 7 && raceState::TutorialStep() != 24) {
        Update321Go(static_cast<float>(dt));
        // The phase is read again because Update321Go() may have advanced it. Up to phase 4 the
        // car is held; in phases 5 and 6 the countdown still runs while the race is already
        // moving.
        if (m_countdownPhase <= 4) {
            if (m_playerCar && m_playerCar->GetCurrentAnimation() != "idle") {
                m_playerCar->PlayAnimation("idle", true);
            }
            return true;
        }
    }
    return false;
}

// Hands the result over and keeps the best time. OnRaceFinished() runs before the profile is
// changed, so at that point the old best time is still there.
void GS_RaceState::FinishRace()
{
    StopPlayerSounds();
    OnRaceFinished();
    m_lastRaceTime = static_cast<int32_t>(m_raceTime);
    UserData* user = UserData::GetInstance();
    const int32_t best = user->GetBestRaceTime();
    // A best time of 0 means none has been set, so the first finish always counts. Fractions are
    // cut off when stored: 61999.9 beats 62000 and is kept as 61999.
    if (m_raceTime < static_cast<float>(best) || best == 0) {
        // In a grand prix the profile keeps the best time in the current
        // grand-prix record.
        user->SetBestRaceTime(static_cast<int32_t>(m_raceTime));
    }
    // Called again with the time read back from the profile, so a new record shows on the HUD at
    // once.
    UpdateRaceTimer(static_cast<int32_t>(m_raceTime), user->GetBestRaceTime(), m_lastRaceTime);
}

// Draws the scene, then at most one screen effect, then the flying texts on top. Nitro comes
// before the quick-time flash: with motion blur enabled and the nitro burning, the flash is not
// drawn, even on a device whose profile turns post effects off.
void GS_RaceState::Render()
{
    if (!m_ready || m_sceneManager == nullptr) {
        return;
    }
    if (m_dialogVehicleShown) {
        DialogVehicleManager::GetInstance()->RenderVehicle(m_raceCamera.GetCameraNode().get(), false);
    }
    m_sceneManager->drawAll();

    Car* car = m_playerCar.get();
    QuickTimeEvent* event = car != nullptr ? car->GetQuickTimeEvent() : nullptr;
    if (car != nullptr && GameOptions::GetBool("MotionBlur_Enable") && car->IsNitroActive()) {
        if (DeviceProfile::GetInstance()->GetPostEffectsFlag()) {
            tessel::scene::ISceneNode* model = car->GetSceneNode();
            // Stays null when the car has no model or the model has no skinned mesh; the scene and
            // car pass is called either way.
            boost::intrusive_ptr<tessel::scene::ISceneNode> mesh;
            if (model != nullptr) {
                mesh = model->getSceneNodeFromType(tessel::collada::ESNT_COLLADA_SKINNED_MESH);
            }
            m_motionBlur.RenderSceneAndCar(m_sceneManager, mesh.get());
            const auto& camera = m_raceCamera.GetCameraNode();
            if (camera) {
                m_motionBlur.Apply(camera->getProjectionMatrix(), camera->getViewMatrix());
            }
        }
    } else if (event != nullptr && event->IsActive()) {
        m_qteFlash.RenderScene(m_sceneManager);
        // Capping the time keeps the amount from going negative: 0 gives about 1, 150 gives about
        // 0.5, and 300 or more gives 0.
        const float t = std::min(event->GetActiveTime(), raceState::kFlashFadeTime);
        raceState::SetMaterialFloat(m_qteFlash.GetMaterial(), "fAmt",
                                    (raceState::kFlashFadeTime - t) * raceState::kFlashFadeScale);
        // White is set only until the event is completed. After that the material keeps the colour
        // it has while the flash fades.
        if (!event->IsCompleted()) {
            raceState::SetMaterialVector(m_qteFlash.GetMaterial(), "flashColor", tessel::core::vector3df(1.0f));
        }
        m_qteFlash.DrawPass();
    } else {
        // The offset runs round a circle in x and z as the red flash time counts down, and rests
        // at (0, 0, 35) once that time is 0. The other two branches leave the last offset in
        // place.
        m_raceCamera.SetShakeOffset(tessel::core::vector3df(raceState::kShakeRadius * std::sin(m_redFlashTime), 0.0f,
                                                            raceState::kShakeRadius * std::cos(m_redFlashTime)));
    }
    GetFlyingTexts().Draw();
}

// Splits dt into steps no longer than kMaxSubStep, so a long frame does not move the car in one
// leap. Two and a half times kMaxSubStep runs as two full steps and one half step; a dt of 0 runs
// none. The bar is set first and shows the fuel from before these steps.
void GS_RaceState::StepCar(float dt)
{
    Car* car = m_playerCar.get();
    if (car != nullptr) {
        SetNitroBar(car->GetFuel(), car->GetMaxFuel());
    }
    float remaining = dt;
    float step = kMaxSubStep;
    while (remaining > 0.0f) {
        // The last step equals what remains, so the subtraction gives exactly 0 and the loop ends
        // without a rounding leftover.
        step = std::min(step, remaining);
        remaining -= step;
        updateCar(car, step);
        // The camera moves with each sub-step, so it follows the same path as the car instead of
        // catching up once a frame.
        m_raceCamera.UpdateRace(step);
    }
}

void GS_RaceState::StopPlayerSounds()
{
    if (!m_playerCar) {
        return;
    }
    m_playerCar->StopTireScrubSound(false);
    m_playerCar->PauseVehicleSound(true);
}

// Handles a lap crossing, which the car reports by being disarmed. If enough laps are done this
// starts the finish: confetti, the closing animation and m_finishPending. Otherwise it just arms
// the car for the next crossing.
void GS_RaceState::UpdateLaps(float /*dt*/)
{
    RestoreBestTime();
    Car* car = m_playerCar.get();
    if (car != nullptr && !car->IsLapCrossingArmed() && !m_finished) {
        if (car->GetLaps() >= m_totalLaps) {
            OnPlayerFinishing();
            if (!m_confettiPlaying) {
                UpdateConfetti();
            }
            // The dot product with (1, 0, 1) is the heading's x plus z. A heading of (0.6, 0, 0.8)
            // gives 1.4 and plays the right clip; (-0.6, 0, 0.2) gives -0.4 and plays the left
            // one.
            const bool right = car->GetHeading().dotProduct(tessel::core::vector3df(1.0f, 0.0f, 1.0f)) > 0.0f;
            car->PlayAnimation(right ? "vroosha_right" : "vroosha_left", false);
            m_lastRaceTime = static_cast<int32_t>(m_raceTime);
            m_finishPending = true;
        }
        // Armed again after the finishing lap too, so the same crossing is not handled a second
        // time on the next frame.
        car->SetLapCrossingArmed(true);
    }
    if (m_finished && m_confettiPlaying) {
        UpdateConfetti();
    }
}

// Each crowd member goes round four states, at most one a frame: 0 sets the idle clip, 1 waits for
// the car, 2 sets the active clip, 3 waits for the car to leave. The cheer sounds on the step from
// 1 to 2, so it is heard once per approach and not on each frame the car stays near.
void GS_RaceState::UpdateCrowd()
{
    if (!m_playerCar) {
        return;
    }
    const tessel::core::vector3df position = m_playerCar->getPosition();
    for (DataManager::CrowdRecord& record : DataManager::GetInstance()->GetCrowdList()) {
        const float d = position.getDistanceFrom(record.position);
        switch (record.state) {
        case 0:
            raceState::SetCrowdClip(record, "idle");
            record.state = 1;
            break;
        case 1:
            if (d < raceState::kCrowdCheerDistance) {
                if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
                    sound->Play3D("ev_sfx_crowd_cheer", record.position.X, record.position.Y, record.position.Z);
                }
                record.state = 2;
            }
            break;
        case 2:
            raceState::SetCrowdClip(record, "active");
            record.state = 3;
            break;
        case 3:
            // Leaving starts at exactly the distance where entering ends, so a member at 750
            // counts as out of range in both tests.
            if (d >= raceState::kCrowdCheerDistance) {
                record.state = 0;
            }
            break;
        default:
            break;
        }
    }
}

// Places the sound listener at the race camera. Update() calls this after the car step, so it uses
// the camera's position for this frame; held frames do not reach it.
void GS_RaceState::UpdateAudioListener()
{
    const tessel::core::vector3df position = m_raceCamera.GetPosition();
    // The listener looks from the camera towards what it looks at, upright in
    // a world whose up is y.
    tessel::core::vector3df forward = m_raceCamera.GetFocusPoint() - position;
    // Only the direction matters to the listener; the distance to the focus point is taken out
    // here.
    forward.normalize();
    const tessel::core::vector3df up(0.0f, 1.0f, 0.0f);
    ZKLegacy::Api::frame_trace("GS_RaceState::UpdateAudioListener %.3f %.3f %.3f %.3f %.3f %.3f", forward.X, forward.Y,
                               forward.Z, up.X, up.Y, up.Z);
    aulo::AuloEngine* engine = aulo::AuloEngine::GetInstance();
    if (engine == nullptr) {
        return;
    }
    engine->SetListenerPosition(position.X, position.Y, position.Z);
    // A velocity of zero keeps the camera's own movement from adding a Doppler shift to the
    // sounds.
    engine->SetListenerVelocity(0.0f, 0.0f, 0.0f);
    engine->SetListenerOrientation(forward.X, forward.Y, forward.Z, up.X, up.Y, up.Z);
}
