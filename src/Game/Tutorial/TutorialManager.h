#pragma once

#include <cstdint>

// The tutorial, as far as the player's data needs it: its step (kept in the
// profile too), the game-wide switch that skips it, and the race's waypoint
// calls. Until the menus land it holds just these, and the waypoint calls
// leave frame trace lines.
class TutorialManager {
public:
    // The manager, made on first use.
    static TutorialManager* GetInstance();
    static void DestroyInstance();

    int32_t GetStep() const { return m_step; }
    // Also stores the step in the player profile.
    void SetStep(int32_t step);

    // A race car reached waypoint `index` of its path: the trigger the
    // tutorial registered for it runs.
    void OnRaceWaypoint(int32_t index);
    void OnWaypointReached(int32_t index) { OnRaceWaypoint(index); }

    // Advances the intro tutorial by `dt` milliseconds; true while it holds
    // the race (whose frame is then skipped). Until the tutorial lands it
    // never does.
    bool Update(int64_t dt, bool touching);

    // What the current step waits for happened once more (for example a
    // nitro use while the step teaches nitro); the step reads the count.
    void IncrementEventCounter();
    int32_t GetEventCounter() const { return m_eventCounter; }

    // While the tutorial is skipped (the start), the loading screen moves it
    // past its end and saves made inside it are kept.
    static bool IsSkipped();
    static void SetSkipped(bool skipped);

private:
    int32_t m_step = 1;
    int32_t m_eventCounter = 0;
};
