#pragma once

#include <cstdint>

#include "Game/States/GS_StateBase.h"

// The loading screen: the first state, shown while the game loads step by
// step. Until the menus land it shows nothing of its own; it keeps the
// periodic profile save off while loading, marks loading as interactive
// every frame, and reloads the expansion archives on resume when asked.
// So that the game is playable before the menus exist, once loading is
// complete it starts a grand-prix race on the sample track over itself,
// and another one whenever a race leaves.
class GS_LoadingSystem : public GS_StateBase {
public:
    GS_LoadingSystem(int32_t mode, int32_t flags);
    ~GS_LoadingSystem() override;

    int Create() override;
    void Update(int64_t dt) override;
    void Resume() override;

    // Where the sample track is read from, below the data folder.
    static constexpr const char* kSampleTrack = "tracks/sample.trk";
    // The challenge the sample race is driven as.
    static constexpr const char* kSampleChallenge = "US_RACE01_CHALLENGE01";
    // The race display's movie, loaded with the sample race.
    static constexpr const char* kRaceMovie = "free_ride.swf";

    // Whether the sample race is set up and a race is started on every
    // resume.
    bool IsRacing() const { return m_racing; }

private:
    // Loads the sample track and its race paths and makes the sample
    // challenge the current grand prix; false, reported, when either is
    // missing.
    bool SetUpSampleRace();
    void PushRace();

    int32_t m_mode;
    int32_t m_flags;
    bool m_loadingEnded = false;
    bool m_racing = false;
};
