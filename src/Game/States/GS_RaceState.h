#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Racing/RaceCamera.h"
#include "Game/Racing/RaceMotionBlur.h"
#include "Game/Render/MotionBlurPostEffect.h"
#include "Game/States/GS_StateBase.h"
#include "swfcore/display/CharacterHandle.h"
#include "tessel/collada/animation/IColladaSceneNodeAnimator.h"
#include "tessel/core/vector3d.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/ISceneNodeAnimator.h"

class Car;
class RacePath;
class TrackItem;
struct TouchGesture;
namespace tessel::scene {
class CSceneManager;
}  // namespace tessel::scene

// The handles of the race display's clips in "free_ride.swf", bound once
// when the race is set up; `bound` is true from Resume to the next Pause,
// while the button listeners are attached.
struct RaceHudHandles {
    swfcore::CharacterHandle results;
    swfcore::CharacterHandle resultsTitleBanner;
    swfcore::CharacterHandle resultsTargetTime;
    // Reached by its path when the results show the portraits.
    swfcore::CharacterHandle resultsPortraits;
    swfcore::CharacterHandle resultsTargetTimeText;
    swfcore::CharacterHandle resultsYourTime;
    swfcore::CharacterHandle combo;
    swfcore::CharacterHandle comboTitle;
    swfcore::CharacterHandle comboNumber;
    swfcore::CharacterHandle hits;
    swfcore::CharacterHandle hitsTitle;
    swfcore::CharacterHandle hitsNumber;
    swfcore::CharacterHandle tricks;
    swfcore::CharacterHandle tricksTitle;
    swfcore::CharacterHandle tricksNumber;
    swfcore::CharacterHandle youEarned;
    swfcore::CharacterHandle reward1;
    swfcore::CharacterHandle reward2;
    swfcore::CharacterHandle btnRedo;
    swfcore::CharacterHandle btnContinue;
    swfcore::CharacterHandle btnBack;
    swfcore::CharacterHandle progressBar;
    swfcore::CharacterHandle leaderBar;
    swfcore::CharacterHandle loserBar;
    swfcore::CharacterHandle lapTimer;
    swfcore::CharacterHandle challengerIcon;
    swfcore::CharacterHandle medalIcon;
    swfcore::CharacterHandle timeText;
    swfcore::CharacterHandle targetText;
    swfcore::CharacterHandle previousText;
    swfcore::CharacterHandle lapCounter;
    swfcore::CharacterHandle lapText;
    swfcore::CharacterHandle totalText;
    swfcore::CharacterHandle totalBackground;
    swfcore::CharacterHandle announcerNewRecord;
    struct Countdown {
        swfcore::CharacterHandle mc;
        swfcore::CharacterHandle mc_red;
        swfcore::CharacterHandle mc_green;
        swfcore::CharacterHandle mc_anim;
        swfcore::CharacterHandle mc_off;
    } countdown;
    swfcore::CharacterHandle announcerRacing;
    swfcore::CharacterHandle announcer_coins;
    swfcore::CharacterHandle gauge;
    swfcore::CharacterHandle speedText;
    swfcore::CharacterHandle lights;
    swfcore::CharacterHandle warningIcon;
    swfcore::CharacterHandle nitro;
    swfcore::CharacterHandle btn_boost;
    swfcore::CharacterHandle unbound;
    swfcore::CharacterHandle boostBar;
    swfcore::CharacterHandle boostSurface;
    swfcore::CharacterHandle boostGlow;
    swfcore::CharacterHandle feather;
    swfcore::CharacterHandle sparks;
    swfcore::CharacterHandle sparksContainer;
    swfcore::CharacterHandle sparksContainer2;
    bool bound = false;
};

// One race on the state stack: the player's car stepped in fixed sub-steps
// along the track's first race path, the race camera following it, laps,
// the finish and the best time, the crowd, the audio listener, and the
// scene drawn with the nitro motion blur or the quick-time flash. The grand
// prix and the rival race derive from it and fill its hooks; it is never
// pushed alone.
class GS_RaceState : public GS_StateBase {
public:
    // The race command of the data manager, read and cleared every frame.
    enum RaceCommand : int32_t { kCommandNone = 0, kCommandQuit = 1, kCommandContinue = 2, kCommandReplay = 3 };
    static constexpr int32_t kTypeId = 8;
    // The longest simulation sub-step, in milliseconds: one step above the
    // float nearest 50/3.
    static constexpr float kMaxSubStep = 16.666668f;
    // Every race starts here; the race path counts laps from it.
    static constexpr int32_t kStartWaypoint = 32;
    // The speed gauge's full scale.
    static constexpr float kGaugeScale = 174.0f;

    GS_RaceState();
    ~GS_RaceState() override;

    // ---- The state protocol ----
    bool IsType(int stateType) override;
    int Create() override;
    void Release() override;
    void Update(int64_t dt) override;
    void Render() override;
    void Pause() override;
    void Resume() override;

    // ---- Hooks of the derived races ----
    virtual void OnSetupRace() {}
    virtual void OnFinishDetected() {}
    virtual void ReadTouchInput(bool& touching, bool& tap, tessel::core::vector3df& groundPoint, TouchGesture& gesture,
                                Car* car);
    virtual bool IsRaceWon() { return true; }
    virtual void OnRaceFinished();
    virtual void RestartRace();
    virtual void StepFrame(float dt) { StepCar(dt); }
    virtual void StepCar(float dt);
    virtual void PlaceCarOnPath(float dt, RacePath* path, Car* car);
    virtual void PlacePlayerCar();
    virtual void StopPlayerSounds();
    virtual void UpdateLaps(float dt);
    // The player's car has just completed its last lap (the finish is then
    // pending).
    virtual void OnPlayerFinishing() {}
    virtual void OnRacePathsBuilt() {}
    virtual void OnGo();

    // ---- Race set-up ----
    void SetupRace();
    void CreateRaceLight();
    // Builds the race paths when there are none (or the first has no
    // waypoints); false, reported, when the first path is still too short
    // to start on.
    bool EnsureRacePaths();
    void CreatePlayerCar();
    // The steps of placing a car on a path's start: the checks (false, said,
    // when there is nothing to start on) and the end of a stunt, the start
    // waypoint with its point, and the car's frame, model and first step.
    bool StartPlacingCar(RacePath* path, Car* car);
    void PutCarOnStart(RacePath* path, Car* car);
    void FinishPlacingCar(float dt, RacePath* path, Car* car);
    void ResetRaceValues();

    // ---- The player car's sub-step ----
    void updateCar(Car* car, float dt);
    void AccelerateCar(float dt, Car* car);

    // ---- The frame's parts ----
    void UpdateCrowd();
    void UpdateAudioListener();

    // ---- The race display on "free_ride.swf" ----
    void loadUI();
    void BindHud();
    void UnbindHud();
    void SetNitroBar(float fuel, float maxFuel);
    // 0 passive, 1 full, 2 cooling down, 3 the refusal played once.
    void SetNitroState(int32_t state);
    void SetNitroVisible(bool visible);
    void SetNitroGlowVisible(bool visible);
    // The race starts at once: its start operation runs and the countdown
    // is over.
    void StartRaceNow();
    void SetPauseButtonVisible(bool visible);
    void OnNitroPressed();
    void OnNitroReleased();
    void OnPauseTapped();
    void HideResults();
    void ShowTargetTime(int32_t shown);
    void UpdateLapCounter(int32_t lap);
    void UpdateSpeedometer(float value, float scale);
    void UpdateRaceTimer(int32_t raceTime, int32_t bestTime, int32_t lastRaceTime);
    void UpdateRaceBar();
    // The medal frame of "lap_timer.mc_medal_icon" for a best time: 2 below
    // the third target time, 1 below the second, else (and without a best
    // time) 0.
    static int32_t MedalFrame(int32_t bestTime);

    // ---- The announcer: functions of the movie's root ----
    void SetNewComboAnnouncer(const char* text, const char* title);
    void SetAnnouncer(const char* text1, const char* text2, double number1, double number2);
    void PlayAnnouncer();
    void StopAnnouncerRightHere();
    void HideAnnouncer();
    void FadeOutAnnouncer();
    // 0 idle, 3 showing a combo; the movie defines the others.
    int32_t GetAnnouncerState();
    void HideCoinResult();
    void HideRecordBreaker();
    bool IsAnnouncerRecordBreakerFinish();
    void HideAnnouncerCountDown();

    // ---- Start and finish ----
    void Update321Go(float dt);
    void RestoreBestTime();
    void CreateConfetti();
    void UpdateConfetti();
    void FireConfetti(int32_t index);
    void ClearConfetti();
    void ShowDialogVehicle(const std::string& character);
    void ShowTaskRewards();
    // The wall clock the confetti bursts are timed with, in milliseconds;
    // null restores zkf::GetMilliseconds.
    using ConfettiClock = uint64_t (*)();
    static void SetConfettiClock(ConfettiClock clock);
    // Combos and rewards: the car's race event of the last frame handled,
    // once per frame before the car step (dt unscaled, ms); the XP label.
    void UpdateRaceEvents(float dt);
    void ShowRewardLabel(int32_t amount);
    // The steps of UpdateRaceEvents, and how a combo ends.
    enum ComboEnd : int32_t { kComboWallHit = 0, kComboFailedStunt = 1, kComboAnnouncerGone = 2 };
    void CheckStraight();
    void AdvanceCombo();
    void ScoreTrickCombo(TrackItem* item, const std::string& templateName);
    void ScoreSpeedCombo();
    void EndCombo(int32_t kind);

    // ---- What the tests and the derived races read ----
    Car* GetPlayerCar() const { return m_playerCar.get(); }
    RaceCamera& GetRaceCamera() { return m_raceCamera; }
    RaceMotionBlur& GetMotionBlur() { return m_motionBlur; }
    MotionBlurPostEffect& GetQteFlash() { return m_qteFlash; }
    tessel::scene::ISceneNode* GetRaceLight() const { return m_raceLight.get(); }
    bool IsReady() const { return m_ready; }
    bool IsFirstFrameDone() const { return m_firstFrameDone; }
    bool IsFinished() const { return m_finished; }
    bool IsFinishPending() const { return m_finishPending; }
    float GetRaceTime() const { return m_raceTime; }
    void SetRaceTime(float milliseconds) { m_raceTime = milliseconds; }
    int32_t GetLastRaceTime() const { return m_lastRaceTime; }
    int16_t GetTotalLaps() const { return m_totalLaps; }
    void SetTotalLaps(int16_t laps) { m_totalLaps = laps; }
    int32_t GetCountdownPhase() const { return m_countdownPhase; }
    void SetCountdownPhase(int32_t phase) { m_countdownPhase = phase; }
    int32_t GetXPEarned() const { return m_xpEarned; }
    void SetXPEarned(int32_t xp) { m_xpEarned = xp; }
    int32_t GetTaskIconCount() const { return m_taskIconCount; }
    float GetCountdownTime() const { return m_countdownTime; }
    bool IsConfettiPlaying() const { return m_confettiPlaying; }
    const tessel::core::vector3df& GetConfettiCentre() const { return m_confettiCentre; }
    const std::vector<boost::intrusive_ptr<tessel::scene::ISceneNode>>& GetConfettiNodes() const
    {
        return m_confettiNodes;
    }
    int32_t GetBestTimeAtResume() const { return m_bestTimeAtResume; }
    void SetBestTimeAtResume(int32_t milliseconds) { m_bestTimeAtResume = milliseconds; }
    const RaceHudHandles& GetHud() const { return m_hud; }
    int32_t GetHits() const { return m_hits; }
    int32_t GetTricks() const { return m_tricks; }
    Car* GetRivalCar() const { return m_rivalCar; }

protected:
    std::unique_ptr<Car> m_playerCar;
    tessel::scene::CSceneManager* m_sceneManager = nullptr;
    RaceCamera m_raceCamera;
    bool m_ready = false;
    bool m_firstFrameDone = false;
    bool m_finished = false;
    bool m_finishPending = false;
    bool m_accelerateThisStep = false;
    boost::intrusive_ptr<tessel::scene::ISceneNode> m_raceLight;
    float m_raceTime = 0.0f;
    bool m_comboArmed = false;
    float m_redFlashTime = 0.0f;
    int32_t m_lastRaceTime = 0;
    int16_t m_totalLaps = 1;
    int32_t m_comboCount = 0;
    float m_comboTime = 0.0f;
    RaceMotionBlur m_motionBlur;
    MotionBlurPostEffect m_qteFlash;
    int32_t m_bestTimeAtResume = 0;
    int32_t m_countdownPhase = 0;
    float m_countdownTime = 0.0f;
    bool m_confettiPlaying = false;
    uint64_t m_confettiStart = 0;
    std::vector<boost::intrusive_ptr<tessel::scene::ISceneNode>> m_confettiNodes;
    // Index-aligned with the nodes; an entry whose file had no clips is null.
    std::vector<boost::intrusive_ptr<tessel::collada::IColladaSceneNodeAnimator>> m_confettiSets;
    tessel::core::vector3df m_confettiCentre;
    int32_t m_xpEarned = 0;
    int32_t m_hits = 0;
    int32_t m_tricks = 0;
    int32_t m_taskIconCount = 0;
    bool m_dialogVehicleShown = false;
    // The opponent of a rival race, owned by it; null otherwise.
    Car* m_rivalCar = nullptr;
    RaceHudHandles m_hud;

private:
    // The race command of the data manager, carried out and cleared; true
    // when there was one (the frame then ends).
    bool RunRaceCommand();
    // The time scale eases toward the slow-motion target while slow motion
    // is on, and back to 1 after it.
    void UpdateSlowMotion(float dt);
    // True when nothing of the race moves this frame: the tutorial holds it,
    // or the countdown has not reached its racing phases.
    bool IsFrameHeld(int64_t dt);
    // The finished car has stopped: the results, the last and best times.
    void FinishRace();
    // The sub-step of a car that a stunt piece's clip carries, and of one
    // that drives its path.
    void StepTrackAnimation(Car* car, RacePath* path, float dt);
    void DriveCar(Car* car, RacePath* path, float dt, bool finishedPlayer);
    // The table's path of the lowest key, or null.
    RacePath* GetFirstRacePath() const;
    // A combo step's count, time and announcer; the combo is disarmed.
    void AnnounceComboStep();

    // Slow motion was on in the last frame (the tutorial's extra slow-down
    // is applied once as it starts).
    bool m_slowMotionSeen = false;
};
