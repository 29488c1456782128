#pragma once

#include <cstdint>
#include <map>

#include "swfcore/display/CharacterHandle.h"
#include "tessel/core/vector3d.h"

class GS_TycoonMode;
class TutorialStage;

namespace tutorialscript {
struct Frame;
}

// The first-play tutorial: the step (0 not started, 1 to 60 running, 61
// finished; kept in the player profile), the position inside the step and
// its timers, the game-wide switch that skips the tutorial, the race events,
// and the hints it puts on "dialog_bubble.swf": four speech bubbles with a
// portrait and its vehicle, a pointing hand, and the town camera's pans.
// Each frame the current screen runs the step script (TutorialScript.cpp),
// which asks the game for what it shows and does through a TutorialStage.
class TutorialManager {
public:
    // Set when the program starts; only Restart clears it. While it is set
    // the stored step is not read at creation, the loading screen moves the
    // tutorial past its end and saves made inside it are kept.
    static bool s_SkipTutorial;

    // The manager, made on first use.
    static TutorialManager* GetInstance();
    static void DestroyInstance();

    TutorialManager();
    TutorialManager(const TutorialManager&) = delete;
    TutorialManager& operator=(const TutorialManager&) = delete;

    int32_t GetStep() const { return m_step; }
    // A new step starts at its first sub-step with its timer at 0. The
    // profile stores it and, when that changed it, is saved at once.
    void SetStep(int32_t step);
    static int32_t GetFirstStep() { return 1; }
    bool IsActive() const { return m_step >= 1 && m_step <= 60; }
    // The steps the results screen takes part in.
    bool IsResultsStep() const { return m_step == 8 || m_step == 12 || m_step == 15; }

    // What the current step waits for happened once more (for example a
    // nitro use while the step teaches nitro); the step reads the count.
    void NextSubStep() { ++m_subStep; }
    void CountAction() { NextSubStep(); }
    void IncrementEventCounter() { NextSubStep(); }
    int32_t GetSubStep() const { return m_subStep; }
    int32_t GetEventCounter() const { return m_subStep; }
    int32_t GetStepTimer() const { return m_stepTimer; }
    int32_t GetWaitTime() const { return m_waitTime; }
    // Where the timed sub-steps resume (a test starts them part way).
    void SetStepTimer(int32_t milliseconds) { m_stepTimer = milliseconds; }
    void SetWaitTime(int32_t milliseconds) { m_waitTime = milliseconds; }

    // The tutorial from its first step, even where it is skipped.
    void Restart();

    // The bubble of `slot` (0 to 3, the only one shown) with the text of the
    // string-table `key` and the icon of `portrait`, whose vehicle (1
    // "KORVALE", 2 "BRUNDT") stands beside it; another portrait takes away
    // an earlier vehicle. Slot -1 closes every bubble and the vehicle. A
    // portrait of 0 or more pops with its sound.
    void ShowDialog(const char* key, int32_t portrait, int32_t slot);

    // The pointing hand at the screen point (x, y), in its orientation
    // `frame`.
    void ShowPointerAt(int32_t x, int32_t y, int32_t frame);
    // The pointing hand on `target`, which may be a clip of any movie: its
    // place on its own movie's stage is taken as it is. A missing target
    // leaves the hand where it was.
    void PointAt(swfcore::CharacterHandle target, int32_t frame);
    void HidePointer();

    // Pans the town camera of the current builder to `target` through the
    // stage; nothing when the current screen is no builder or is leaving.
    void CameraTo(const tessel::core::vector3df& target);
    // Whether that camera is still panning; false for a leaving screen.
    bool IsCameraMoving();

    // The portrait vehicle `name` beside the bubble of `slot`, kept on until
    // HideDialogVehicle.
    void ShowDialogVehicle(const char* name, int32_t slot);
    // An empty display rectangle: the vehicle no longer shows.
    void HideDialogVehicle();
    bool IsDialogVehicleShown() const { return m_dialogVehicleShown; }
    // What ShowDialogVehicle puts on the dialogue vehicle display, without
    // the tutorial's own flag, for the other popups that speak from a
    // bubble: only `name`, facing the bubble of `slot` (0 to 3), drawn into
    // a quarter of the screen beside it. Any other slot, or no name, shows no
    // vehicle.
    static void PlaceDialogVehicle(const char* name, int32_t slot);

    // A race car reached waypoint `index` of its path: the event the
    // tutorial registered for it (if any) runs.
    void OnRaceWaypoint(int32_t index);
    void OnWaypointReached(int32_t index) { OnRaceWaypoint(index); }
    // Race event 0 brings the first bubble of step 5, 1 ends the touch and
    // swipe hints of step 28, 2 teaches nitro at step 13; in any other step
    // an event changes nothing.
    void OnEvent(int32_t event);
    // The race event of waypoint `index`, -1 for none.
    int32_t GetWaypointEvent(int32_t index) const;

    // Advances the tutorial by `dt` milliseconds, `touching` while a finger
    // or the mouse button is down; true while it holds the scene (a race
    // then skips its frame). A shown portrait vehicle is drawn and moved
    // first.
    bool Update(int64_t dt, bool touching);

    // Where the step script's asks go: null (the default) for the game's
    // own stage. Not owned.
    void SetStage(TutorialStage* stage) { m_stage = stage; }
    TutorialStage* GetStage();

    // The last town-camera targets of the camera lessons.
    static constexpr int32_t kCameraTargetCount = 4;
    const tessel::core::vector3df& GetCameraTarget(int32_t index) const;
    // Where the hand points at the middle of the screen, in pixels.
    int32_t GetPointerCentreX() const { return m_pointerCentreX; }
    int32_t GetPointerCentreY() const { return m_pointerCentreY; }
    // The town expansion the expansion lessons talk about.
    int32_t GetExpansionIndex() const { return m_expansionIndex; }
    GS_TycoonMode* GetTownState() const { return m_townState; }
    void SetTownState(GS_TycoonMode* town) { m_townState = town; }

    // The movie of the hints and its clips.
    static constexpr const char* kMovie = "dialog_bubble.swf";
    static constexpr const char* kLayerClip = "mc_tutorial";
    static constexpr const char* kPointerClip = "mc_tutorial.ButtonPointer";
    static constexpr const char* kTouchClip = "mc_tutorial.Touch";
    static constexpr const char* kSwipeClip = "mc_tutorial.Swipe";

    static bool IsSkipped() { return s_SkipTutorial; }
    static void SetSkipped(bool skipped) { s_SkipTutorial = skipped; }

private:
    // The step script's frame works on the step's counters and targets.
    friend struct tutorialscript::Frame;

    // The step script: one frame of the current step.
    bool RunStep(int64_t dt, bool touching);

    int32_t m_step = 0;
    int32_t m_subStep = 0;
    // Milliseconds in a timed sub-step; a new step restarts it.
    int32_t m_stepTimer = 0;
    // Milliseconds of the script's timed waits; never restarted.
    int32_t m_waitTime = 0;
    bool m_dialogVehicleShown = false;
    std::map<int32_t, int32_t> m_waypointEvents;
    tessel::core::vector3df m_cameraTargets[kCameraTargetCount];
    int32_t m_pointerCentreX = 0;
    int32_t m_pointerCentreY = 0;
    int32_t m_expansionIndex = 0;
    // The builder the expansion lessons went on from.
    GS_TycoonMode* m_townState = nullptr;
    TutorialStage* m_stage = nullptr;
};
