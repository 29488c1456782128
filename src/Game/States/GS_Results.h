#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "Game/States/GS_StateBase.h"
#include "swfcore/display/CharacterHandle.h"

namespace swfcore {
struct FunctionCall;
struct NativeEventCall;
}  // namespace swfcore
namespace tessel::scene {
class CSceneManager;
class ICameraSceneNode;
}  // namespace tessel::scene

// The results of a race, pushed over the race when it is over: the results
// panel of "free_ride.swf" (ribbon, rank text for the time, the XP lines,
// the car's level and XP, the replay or continue button with the fuel
// gauge). The movie's timeline drives the panel and calls back into the
// state through natives registered by name; the state answers by changing
// its phase, moving XP into the profile and playing clips. It leaves through
// the data manager's race command, which the race below reads: 1 quits the
// race, 3 runs it again.
class GS_Results : public GS_StateBase {
public:
    static constexpr int32_t kTypeId = 9;

    // The panel's machine. A won race goes 1 -> 5 -> 3 -> 6 -> 7 -> 8; a
    // lost one skips the bonus, 1 -> 6, and goes on from there alike.
    enum Phase : int32_t {
        kPhaseWaitMovie = 1,
        kPhaseWaitBonus = 3,
        kPhaseBonusDelay = 5,
        kPhaseGiveXP = 6,
        kPhaseXPGiven = 7,
        kPhaseDone = 8,
    };
    // Milliseconds of each timed wait, and of every wait while a finger is
    // down.
    static constexpr int32_t kPhaseWait = 1200;
    static constexpr int32_t kWinDoneWait = 2500;
    static constexpr int32_t kTouchWait = 10;
    static constexpr int32_t kNoCrashBonus = 10;
    static constexpr int32_t kBonusMultiplier = 2;
    // A tutorial race slower than the first target time is scored this much
    // under it, so that it never scores 0.
    static constexpr int32_t kTutorialTimeMargin = 250;
    static constexpr const char* kMovie = "free_ride.swf";
    // At the tutorial's results steps the panel carries a bubble of its own;
    // this long after the player closed it the results end.
    static constexpr int32_t kTutorialBubbleDelay = 250;
    static constexpr const char* kTutorialBubbleKey = "TUTORIAL.Intro_04.text";

    // The best time and the XP earned are kept for the caller; the panel
    // shows neither.
    GS_Results(bool won, int32_t raceTime, int32_t bestTime, int32_t hits, int32_t tricks, int32_t xpEarned);
    ~GS_Results() override;

    bool IsType(int stateType) override;
    int Create() override;
    void Release() override;
    void Update(int64_t dt) override;
    void Render() override;
    void Pause() override;
    void Resume() override;

    // The time score (0 to 100) against the profile's target times
    // T1 > T2 > T3 of the current race.
    static float TimeScore(int32_t raceTime);
    // 2 gold (above 67), 1 silver (above 28), else 0 bronze.
    static int32_t MedalForScore(int32_t score);
    // The natives the panel's timeline calls, in the player's native table.
    static void RegisterNatives();

    // The movie's calls, also reachable through the natives.
    void CheckBonus();
    void ApplyBonus();
    // Hides the panel, then the tutorial's next step (steps 9 and 12: a
    // dialog over the results, which stay below it and, once it is gone,
    // run the race again) or the state leaves.
    void CloseResults();
    // The won race's button: quit the race and close.
    void Continue();

    bool IsWon() const { return m_won; }
    // The time the panel scored: the handed time, or T1 - 250 for a slow
    // race at tutorial steps 8, 12 and 15.
    int32_t GetRaceTime() const { return m_raceTime; }
    int32_t GetBestTime() const { return m_bestTime; }
    int32_t GetHits() const { return m_hits; }
    int32_t GetTricks() const { return m_tricks; }
    int32_t GetXPEarned() const { return m_xpEarned; }
    int32_t GetPhase() const { return m_phase; }
    int32_t GetPhaseTimer() const { return m_phaseTimer; }
    int32_t GetNoCrashBonus() const { return m_noCrashBonus; }
    int32_t GetXPTotal() const { return m_xpTotal; }
    int32_t GetXPGiven() const { return m_xpGiven; }
    float GetTimeScore() const { return m_timeScore; }
    // The tutorial bubble's course: none yet, shown (waiting for the finger
    // to lift, then for a new touch), closed (counting), done.
    enum TutorialBubble : int32_t {
        kBubbleNone = 0,
        kBubbleWaitRelease = 1,
        kBubbleWaitTouch = 2,
        kBubbleClosed = 3,
        kBubbleDone = 4,
    };
    int32_t GetTutorialBubble() const { return m_tutorialBubble; }

private:
    // The seven buttons, in the order of kButtonPaths.
    static constexpr int kButtonCount = 7;

    void SetUpPanel();
    void ShowXPLine(const char* clip, const char* label, const char* value);
    void ShowLevelProgress();
    void UpdateFuelGauge();
    void ReplaceRivalPortrait();
    void GiveOneXP();
    void OnReplayTapped();
    void AddListeners();
    void RemoveListeners();
    // One frame of the tutorial bubble at steps 8, 12 and 15.
    void UpdateTutorialBubble(int32_t elapsed, bool touching);

    static void OnExitTap(swfcore::NativeEventCall& call);
    static void OnCancelTap(swfcore::NativeEventCall& call);
    static void OnSocialTap(swfcore::NativeEventCall& call);
    static void OnReplayTap(swfcore::NativeEventCall& call);
    static void OnStickerTap(swfcore::NativeEventCall& call);

    tessel::scene::CSceneManager* m_sceneManager = nullptr;
    swfcore::CharacterHandle m_buttons[kButtonCount];
    bool m_lost = false;
    bool m_listening = false;
    int32_t m_phaseTimer = 0;
    int32_t m_noCrashBonus = 0;
    int32_t m_tricks;
    int32_t m_xpTotal = 0;
    int32_t m_phase = 0;
    int32_t m_raceTime;
    int32_t m_xpGiven = 0;
    int32_t m_tutorialBubble = kBubbleNone;
    int32_t m_tutorialBubbleTime = 0;
    // The tutorial's dialog went up over the closed panel.
    bool m_tutorialDialogOpen = false;
    // Back from that dialog: the race is to run again.
    bool m_tutorialReplay = false;
    float m_timeScore = 0.0f;
    boost::intrusive_ptr<tessel::scene::ICameraSceneNode> m_savedCamera;

    bool m_won;
    int32_t m_bestTime;
    int32_t m_hits;
    int32_t m_xpEarned;
};
