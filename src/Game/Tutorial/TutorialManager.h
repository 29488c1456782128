#pragma once

#include <cstdint>
#include <map>

// The first-play tutorial's step store: the step (0 not started, 1 to 60
// running, 61 finished; kept in the player profile), the position inside the
// step and its timers, and the game-wide switch that skips the tutorial.
// The step script and the hints it shows come later; until then a frame
// changes nothing and the race events leave trace lines.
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

    // The tutorial from its first step, even where it is skipped.
    void Restart();
    void HidePointer();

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
    void OnEvent(int32_t event);
    // The race event of waypoint `index`, -1 for none.
    int32_t GetWaypointEvent(int32_t index) const;

    // Advances the tutorial by `dt` milliseconds; true while it holds the
    // race (whose frame is then skipped). Until the step script lands it
    // never does.
    bool Update(int64_t dt, bool touching);

    static bool IsSkipped() { return s_SkipTutorial; }
    static void SetSkipped(bool skipped) { s_SkipTutorial = skipped; }

private:
    int32_t m_step = 0;
    int32_t m_subStep = 0;
    // Milliseconds in a timed sub-step; a new step restarts it.
    int32_t m_stepTimer = 0;
    // Milliseconds of the script's timed waits; never restarted.
    int32_t m_waitTime = 0;
    bool m_dialogVehicleShown = false;
    std::map<int32_t, int32_t> m_waypointEvents;
};
